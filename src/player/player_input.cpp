#include "player/player_input.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "input/input.h"

namespace zr {

namespace {

constexpr size_t kRecordsPerRead = 16;
constexpr auto kIdleSleep = std::chrono::milliseconds(30);

// The menu meaning of a button carries over to playback: directions seek and change the volume,
// A pauses, X switches the aspect, the shoulders change the episode and B or Menu leave.
std::optional<PlayerKey> key_of_button(Button b) {
    switch (b) {
        case Button::Up: return PlayerKey::VolumeUp;
        case Button::Down: return PlayerKey::VolumeDown;
        case Button::Left: return PlayerKey::Rewind;
        case Button::Right: return PlayerKey::FastForward;
        case Button::A: return PlayerKey::TogglePause;
        case Button::B:
        case Button::Menu: return PlayerKey::Exit;
        case Button::X: return PlayerKey::ToggleAspect;
        case Button::L1: return PlayerKey::Previous;
        case Button::R1: return PlayerKey::Next;
        case Button::Y: break;
    }
    return std::nullopt;
}

// Descriptors of the devices that opened, closed when the reader ends.
struct DeviceFds {
    std::vector<int> fds;
    DeviceFds() = default;
    DeviceFds(const DeviceFds&) = delete;
    DeviceFds& operator=(const DeviceFds&) = delete;
    ~DeviceFds() {
        for (int fd : fds) ::close(fd);
    }
};

void open_devices(DeviceFds& devices, std::string_view prefix) {
    for (int n = 0; n <= 9; ++n) {
        const std::string path = std::string(prefix) + std::to_string(n);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) devices.fds.push_back(fd);
    }
}

}  // namespace

std::optional<PlayerKey> player_key(PlayerHat& hat, uint16_t type, uint16_t code, int32_t value) {
    // The volume keys and the lower shoulders have no menu meaning; they repeat while held.
    if (type == EV_KEY && (value == 1 || value == 2)) {
        switch (code) {
            case KEY_VOLUMEUP: return PlayerKey::VolumeUp;
            case KEY_VOLUMEDOWN: return PlayerKey::VolumeDown;
            case BTN_TL2: return PlayerKey::Rewind;
            case BTN_TR2: return PlayerKey::FastForward;
            default: break;
        }
    }
    const std::optional<Button> b = event_button(hat.x, hat.y, type, code, value);
    return b ? key_of_button(*b) : std::nullopt;
}

void player_input_thread(PlayerKeySender tx, RunningFlag running) {
    player_input_thread(std::move(tx), std::move(running), config::kInputDevicePrefix, kPlayerStartGrace);
}

void player_input_thread(PlayerKeySender tx, RunningFlag running, std::string_view device_prefix,
                         std::chrono::milliseconds ignore_for) {
    const auto started = std::chrono::steady_clock::now();
    DeviceFds devices;
    open_devices(devices, device_prefix);
    // The record size is the platform's own, so 32-bit ARM reads 16-byte records.
    std::vector<unsigned char> buffer(input_record_size() * kRecordsPerRead);
    PlayerHat hat;
    while (running->load(std::memory_order_acquire)) {
        bool delivered = false;
        for (int fd : devices.fds) {
            const bool early = std::chrono::steady_clock::now() - started < ignore_for;
            delivered |= read_input_records(fd, buffer, [&](uint16_t type, uint16_t code, int32_t value) {
                if (early) return;
                // The session may have gone already; its key is then simply dropped.
                if (auto key = player_key(hat, type, code, value)) (void)tx.send(*key);
            });
        }
        if (!delivered) std::this_thread::sleep_for(kIdleSleep);
    }
}

}  // namespace zr
