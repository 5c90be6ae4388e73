#include "input/input.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/config.h"
#include "common/log.h"

namespace zr {

namespace {

// The kernel's record is a time stamp followed by type, code and value: 24 bytes on 64-bit
// systems and 16 on 32-bit ARM, which the platform's own definition gives us.
constexpr size_t kRecordSize = sizeof(input_event);
static_assert(kRecordSize == 2 * sizeof(long) + 8, "unexpected input_event layout");
constexpr size_t kRecordsPerRead = 16;
constexpr auto kIdleSleep = std::chrono::milliseconds(16);

void send(const ButtonSender& tx, Button b) {
    (void)tx.send(b);  // the main loop may be gone; the reader goes on regardless
}

// A hat axis reports its position only when it changes; the same value twice is one move.
std::optional<Button> hat_button(int32_t& last, int32_t value, Button minus, Button plus) {
    if (value == last) return std::nullopt;
    last = value;
    if (value == -1) return minus;
    if (value == 1) return plus;
    return std::nullopt;
}

}  // namespace

std::optional<Button> key_button(uint16_t code, int32_t value) {
    const bool press = value == 1;
    const bool press_or_repeat = value == 1 || value == 2;
    switch (code) {
        case KEY_UP: return press_or_repeat ? std::optional(Button::Up) : std::nullopt;
        case KEY_DOWN: return press_or_repeat ? std::optional(Button::Down) : std::nullopt;
        case KEY_LEFT: return press_or_repeat ? std::optional(Button::Left) : std::nullopt;
        case KEY_RIGHT: return press_or_repeat ? std::optional(Button::Right) : std::nullopt;
        case BTN_EAST: return press ? std::optional(Button::A) : std::nullopt;
        case BTN_SOUTH:
        case KEY_ESC: return press ? std::optional(Button::B) : std::nullopt;
        case BTN_WEST: return press ? std::optional(Button::X) : std::nullopt;
        case BTN_NORTH: return press ? std::optional(Button::Y) : std::nullopt;
        case BTN_TL: return press ? std::optional(Button::L1) : std::nullopt;
        case BTN_TR: return press ? std::optional(Button::R1) : std::nullopt;
        case BTN_MODE: return press ? std::optional(Button::Menu) : std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<Button> event_button(int32_t& hat_x, int32_t& hat_y, uint16_t type, uint16_t code, int32_t value) {
    if (type == EV_KEY) return key_button(code, value);
    if (type == EV_ABS && code == ABS_HAT0Y) return hat_button(hat_y, value, Button::Up, Button::Down);
    if (type == EV_ABS && code == ABS_HAT0X) return hat_button(hat_x, value, Button::Left, Button::Right);
    return std::nullopt;
}

size_t input_record_size() { return kRecordSize; }

bool read_input_records(int fd, std::span<unsigned char> buffer,
                        const std::function<void(uint16_t type, uint16_t code, int32_t value)>& on_record) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // Errors (no data yet, an unplugged device) and short reads yield nothing.
    if (n < static_cast<ssize_t>(kRecordSize)) return false;
    const size_t records = static_cast<size_t>(n) / kRecordSize;
    for (size_t i = 0; i < records; ++i) {
        input_event ev;
        std::memcpy(&ev, buffer.data() + i * kRecordSize, kRecordSize);
        on_record(ev.type, ev.code, ev.value);
    }
    return true;
}

std::optional<Button> terminal_button(uint8_t byte) {
    switch (byte) {
        case 'w': case 'W': return Button::Up;
        case 's': case 'S': return Button::Down;
        case 'a': case 'A': return Button::Left;
        case 'd': case 'D': return Button::Right;
        case '\n': case ' ': case 'j': case 'J': return Button::A;
        case 'b': case 'B': case 'k': case 'K': return Button::B;
        case 'x': case 'X': case '/': return Button::X;
        case 'y': case 'Y': case 'r': case 'R': return Button::Y;
        case 'q': case 'Q': case '[': return Button::L1;
        case 'e': case 'E': case ']': return Button::R1;
        case 27: case 'm': case 'M': return Button::Menu;
        default: return std::nullopt;
    }
}

InputDevices::~InputDevices() {
    for (int fd : fds) ::close(fd);
}

InputDevices open_input_devices(std::string_view prefix) {
    InputDevices devices;
    for (int n = 0; n <= 9; ++n) {
        const std::string path = std::string(prefix) + std::to_string(n);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        log_line("[Input] Opened input device: " + path);
        devices.fds.push_back(fd);
    }
    return devices;
}

bool poll_input_devices(InputDevices& devices, const ButtonSender& tx) {
    alignas(input_event) unsigned char buffer[kRecordSize * kRecordsPerRead];
    bool delivered = false;
    for (int fd : devices.fds) {
        delivered |= read_input_records(fd, buffer, [&](uint16_t type, uint16_t code, int32_t value) {
            if (auto b = event_button(devices.hat_x, devices.hat_y, type, code, value)) send(tx, *b);
        });
    }
    return delivered;
}

void evdev_input_thread(ButtonSender tx) { evdev_input_thread(std::move(tx), config::kInputDevicePrefix); }

void evdev_input_thread(ButtonSender tx, std::string_view device_prefix) {
    InputDevices devices = open_input_devices(device_prefix);
    if (devices.fds.empty()) {
        log_line("[Input] No /dev/input/event* devices found. Falling back to terminal input.");
        return;
    }
    for (;;) {
        if (!poll_input_devices(devices, tx)) std::this_thread::sleep_for(kIdleSleep);
    }
}

void terminal_input_thread(ButtonSender tx) { terminal_input_thread(std::move(tx), STDIN_FILENO); }

// The descriptor is read with read(2), not through stdin's FILE: a stdio read would hold the
// stream's lock while it waits for the next byte, which is forever when the terminal or a pipe
// stays open, and every flush of all streams (the one at process exit included) needs that lock;
// so would fork in any other thread while such a flush waits on it. Each byte of a read is
// handled in order, exactly as getc would hand them over.
void terminal_input_thread(ButtonSender tx, int fd) {
    unsigned char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i)
                if (auto b = terminal_button(buffer[i])) send(tx, *b);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // End of input, a closed descriptor (EBADF) and any other read error all end the reader:
        // none of them will deliver bytes again, and retrying would only spin.
        break;
    }
}

}  // namespace zr
