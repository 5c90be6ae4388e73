// Menu input: two reader threads turn the console's buttons and the terminal's bytes into Button
// codes on one channel, which the main loop drains without blocking.
//
//   auto [tx, rx] = make_channel<Button>();
//   spawn_detached([tx]() { terminal_input_thread(tx); });
//   spawn_detached([tx]() { evdev_input_thread(tx); });
//   while (std::optional<Button> b = rx.try_recv()) handle(*b);
//
// Each reader runs on a thread of its own and owns its sending end; a send to a receiver that is
// gone is ignored. The pieces of the device reader (open_input_devices, poll_input_devices) are
// used by that one thread; they are public so that tests can drive one pass at a time.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.h"

namespace zr {

enum class Button : uint8_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    A = 4,
    B = 5,
    X = 6,
    Y = 7,
    L1 = 8,
    R1 = 9,
    Menu = 10,
};

using ButtonSender = Sender<Button>;

// The Button of an input-event key code at a key value (1 press, 2 autorepeat, 0 release): the
// four directions on press and autorepeat, the other buttons on press only.
std::optional<Button> key_button(uint16_t code, int32_t value);

// The Button of one input record of type `type`: keys by key_button, and hat moves, which count
// only when an axis reports a position other than its last one (`hat_x` and `hat_y` hold the last
// positions and are updated, whether or not a Button results).
std::optional<Button> event_button(int32_t& hat_x, int32_t& hat_y, uint16_t type, uint16_t code, int32_t value);

// Bytes of one kernel input record on this platform: 24 on 64-bit systems, 16 on 32-bit ARM.
size_t input_record_size();

// Reads `fd` once without blocking into `buffer` and hands each whole record of the read to
// `on_record` (type, code, value); a remainder short of a record is ignored. Returns true when the
// read held at least one whole record.
bool read_input_records(int fd, std::span<unsigned char> buffer,
                        const std::function<void(uint16_t type, uint16_t code, int32_t value)>& on_record);

// The Button of a terminal byte, or nothing for bytes outside the table.
std::optional<Button> terminal_button(uint8_t byte);

// The open input devices of the device reader, with the hat position last seen on either axis
// (shared by all devices, so that two devices reporting the same hat move send it once).
struct InputDevices {
    std::vector<int> fds;
    int32_t hat_x = 0;
    int32_t hat_y = 0;

    InputDevices() = default;
    InputDevices(InputDevices&& o) noexcept : fds(std::move(o.fds)), hat_x(o.hat_x), hat_y(o.hat_y) { o.fds.clear(); }
    InputDevices& operator=(InputDevices&&) = delete;
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;
    ~InputDevices();
};

// Opens `prefix` followed by 0 to 9 (the console's "/dev/input/event" by default), read-only and
// non-blocking, logging each device opened; the ones that fail are skipped.
InputDevices open_input_devices(std::string_view prefix);

// Reads each device once (up to 16 records) and sends the Buttons of whole records. Returns true
// when any device delivered at least one whole record.
bool poll_input_devices(InputDevices& devices, const ButtonSender& tx);

// The device reader: polls every device without pause while events arrive and every 16 ms when
// all are idle. Returns only when no device could be opened.
void evdev_input_thread(ButtonSender tx);
void evdev_input_thread(ButtonSender tx, std::string_view device_prefix);

// The terminal reader: the bytes of standard input's descriptor (or `fd`), read with read(2) and
// never through stdin's FILE, so that no stdio lock is held while it waits. Returns at end of
// input, with a closed descriptor, or on a read error other than an interruption.
void terminal_input_thread(ButtonSender tx);
void terminal_input_thread(ButtonSender tx, int fd);

}  // namespace zr
