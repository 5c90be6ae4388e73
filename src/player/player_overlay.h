// The overlay of a hardware playback: a top bar with the title, a bottom panel with the progress
// bar, times, play state and help line, and in the middle a short message box or the pause box.
// Everything else on the canvas stays transparent, so the video on the layer beneath shows through.
//
//   Graphics g = Graphics::create(fb);
//   update_player_overlay(g, session, title, subtitle, SessionClock::now());   // once per pass
//
// Main thread only (inside the hardware-player session): it draws into the back buffer and presents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/graphics.h"
#include "player/tplayer_session.h"

namespace zr {

// "MM:SS" below an hour, else "HH:MM:SS"; a negative time reads as zero.
std::string player_time_text(int64_t ms);

// Draws every shape of one overlay frame from the session state and presents the canvas. `now`
// decides whether the message box is still shown.
void draw_player_overlay(Graphics& g, const PlayerSession& s, std::string_view title, std::string_view subtitle,
                         SessionClock::time_point now);

// Clears the canvas to transparent, blacks out the screen around the letterbox window, and presents.
void clear_player_overlay(Framebuffer& fb, const PlayerSession& s);

// The overlay step of a session pass: draws while paused or before `overlay_until`, clears once
// when it has expired, and otherwise leaves the screen alone.
void update_player_overlay(Graphics& g, PlayerSession& s, std::string_view title, std::string_view subtitle,
                           SessionClock::time_point now);

}  // namespace zr
