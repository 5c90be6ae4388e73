// The button reader of a hardware playback: reads the console's input devices without grabbing
// them (the menu readers keep reading them too) and sends PlayerKey codes to the session.
//
//   auto [tx, rx] = make_channel<PlayerKey>();
//   spawn_detached([tx, running]() { player_input_thread(tx, running); });
//   ... running->store(false, std::memory_order_release);   // the thread ends on its next pass
//
// The thread body runs on its own detached thread; player_key may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "player/tplayer_session.h"

namespace zr {

// How long after its start the reader drops every press, so that the press which started the
// playback does not also act on it.
inline constexpr std::chrono::milliseconds kPlayerStartGrace{800};

// The hat position last seen on either axis, shared by all devices of one reader.
struct PlayerHat {
    int32_t x = 0;
    int32_t y = 0;
};

// The PlayerKey of one input record, or nothing.
std::optional<PlayerKey> player_key(PlayerHat& hat, uint16_t type, uint16_t code, int32_t value);

// Reads "/dev/input/event0" to "event9" (or `device_prefix` followed by 0 to 9) while `running`
// is set. Presses within `ignore_for` (kPlayerStartGrace unless given) of the start are read and
// dropped, never delivered later.
void player_input_thread(PlayerKeySender tx, RunningFlag running);
void player_input_thread(PlayerKeySender tx, RunningFlag running, std::string_view device_prefix,
                         std::chrono::milliseconds ignore_for);

}  // namespace zr
