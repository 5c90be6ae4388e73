/*
 * Draws the playback overlay into a framebuffer: a top bar, a centred message or pause box, and a
 * bottom panel with progress, times, play state and help, all on a transparent canvas so the video
 * layer beneath shows through. update_player_overlay is the per-pass entry point. It calls
 * draw_player_overlay while paused or until overlay_until, and calls clear_player_overlay once
 * when that time has passed, tracking this in the session's overlay_drawn flag. Both paths start
 * from a fully transparent buffer and end with present, so each frame replaces the last.
 */
#include "player/player_overlay.h"

#include <algorithm>
#include <cstdio>

namespace zr {

namespace {

constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kAccentRed = 0xFFE50914;
constexpr uint32_t kPauseYellow = 0xFFFFCC00;
constexpr int kMargin = 35;        // left and right inset of the bars' contents
constexpr int kBoxHeight = 56;     // message and pause boxes
constexpr int kBottomPanel = 105;  // height of the bottom panel
constexpr auto kMessageShown = std::chrono::milliseconds(1500);

// A 75-pixel tinted band with a 3-pixel accent strip along its top edge; the title and subtitle
// sit at fixed y positions 38 and 63 inside it.
void draw_top_bar(Graphics& g, int w, std::string_view title, std::string_view subtitle) {
    Framebuffer& fb = g.framebuffer;
    fill_rect(fb, 0, 0, w, 75, 0xD0141414);
    fill_rect(fb, 0, 0, w, 3, kAccentRed);
    draw_text(g, title, kMargin, 38, 0xFFFFFFFF, 22.0f);
    draw_text(g, subtitle, kMargin, 63, 0xFFBBBBBB, 16.0f);
}

// A box of `box_w` centred on the screen with a 2-pixel outline; returns its left and top edges.
std::pair<int, int> draw_centre_box(Framebuffer& fb, int w, int h, int box_w, uint32_t fill, uint32_t outline) {
    // Integer division floors odd remainders; for example w=1024, h=768 and box_w=300 give x=362
    // and y=(768-56)/2=356.
    const int x = (w - box_w) / 2;
    const int y = (h - kBoxHeight) / 2;
    fill_rect(fb, x, y, box_w, kBoxHeight, fill);
    draw_rect_outline(fb, x, y, box_w, kBoxHeight, 2, outline);
    return {x, y};
}

void draw_message_box(Graphics& g, int w, int h, std::string_view message) {
    const int tw = measure_text(g, message, 22.0f);
    // The text gets 28 pixels of padding on each side, but the box is never narrower than 220; a
    // 100-pixel message gives 156, raised to 220.
    const int box_w = std::max(tw + 56, 220);
    const auto [x, y] = draw_centre_box(g.framebuffer, w, h, box_w, 0xE81E1E1E, kAccentRed);
    // Centres the text in the box, so the 100-pixel message above starts at x+60.
    draw_text(g, message, x + (box_w - tw) / 2, y + 36, 0xFFFFFFFF, 22.0f);
}

void draw_pause_box(Graphics& g, int w, int h) {
    const std::string_view text = "❚❚ ĐANG TẠM DỪNG";
    // Unlike the message box this one has no minimum width, so the fixed 28-pixel text inset
    // matches its padding exactly.
    const int box_w = measure_text(g, text, 22.0f) + 56;
    const auto [x, y] = draw_centre_box(g.framebuffer, w, h, box_w, 0xEE1E1E1E, kPauseYellow);
    draw_text(g, text, x + 28, y + 36, kPauseYellow, 22.0f);
}

void draw_progress(Framebuffer& fb, int w, int h, int64_t position_ms, int64_t duration_ms) {
    const int track_w = w - 2 * kMargin;
    // The grey track is drawn even when the duration is unknown; returning on duration_ms <= 0
    // then avoids a division by zero.
    fill_rect(fb, kMargin, h - 87, track_w, 8, 0xFF383838);
    if (duration_ms <= 0) return;
    // The ratio is clamped so a negative position or one past the end cannot overrun the track;
    // with w=1024 the track is 954 wide, and 30000 of 120000 ms gives r=0.25 and fill=238.
    const double r = std::clamp(static_cast<double>(position_ms) / static_cast<double>(duration_ms), 0.0, 1.0);
    const int fill = static_cast<int>(r * track_w);
    fill_rect(fb, kMargin, h - 87, fill, 8, kAccentRed);
    // The 8-pixel knob is centred on the fill's end and clamped to [kMargin, w-43]; w-43 equals
    // w-kMargin-8, so its right edge never passes the track's end.
    const int knob = std::clamp(kMargin + fill - 4, kMargin, w - 43);
    fill_rect(fb, knob, h - 91, 8, 16, 0xFFFFFFFF);
}

void draw_bottom_panel(Graphics& g, const PlayerSession& s, int w, int h) {
    fill_rect(g.framebuffer, 0, h - kBottomPanel, w, kBottomPanel, 0xE8141414);
    draw_progress(g.framebuffer, w, h, s.position_ms, s.duration_ms);
    const std::string times = player_time_text(s.position_ms) + " / " + player_time_text(s.duration_ms);
    draw_text(g, times, kMargin, h - 57, 0xFFFFFFFF, 16.0f);
    const std::string_view state = s.is_paused ? "[TẠM DỪNG]" : "[ĐANG PHÁT]";
    const uint32_t state_color = s.is_paused ? kPauseYellow : 0xFF00E676;
    // Measured at the same size it is drawn at, so the state text ends exactly kMargin from the
    // right edge.
    draw_text(g, state, (w - kMargin) - measure_text(g, state, 15.0f), h - 57, state_color, 15.0f);
    const std::string_view help =
        "[A] Phát/Dừng  [◄/►] Tua ±10s  [▲/▼] Âm lượng  [X] Tỉ lệ  [L1/R1] Đổi tập  [B] Trở về";
    draw_text(g, help, (w - measure_text(g, help, 14.0f)) / 2, h - 23, 0xFFAAAAAA, 14.0f);
}

}  // namespace

std::string player_time_text(int64_t ms) {
    // Integer division drops the milliseconds, and max turns negative inputs into zero.
    const int64_t s = std::max<int64_t>(0, ms / 1000);
    char text[32];
    // The hour format is chosen by ms itself: 3,725,000 ms gives s=3725 and "01:02:05", while
    // 125,000 ms gives "02:05".
    if (ms >= 3'600'000) {
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>((s % 3600) / 60),
                      static_cast<long long>(s % 60));
    }
    return text;
}

void draw_player_overlay(Graphics& g, const PlayerSession& s, std::string_view title, std::string_view subtitle,
                         SessionClock::time_point now) {
    Framebuffer& fb = g.framebuffer;
    const int w = s.screen_w;
    const int h = s.screen_h;
    // Each frame starts fully transparent so that a box from an earlier frame cannot linger.
    std::fill(fb.pixels.begin(), fb.pixels.end(), kTransparent);
    draw_top_bar(g, w, title, subtitle);
    // A message takes priority over the pause box for kMessageShown after osd_set_at; once it
    // expires the pause box returns if playback is still paused.
    const bool message_shown = s.osd_text && now - s.osd_set_at < kMessageShown;
    if (message_shown) {
        draw_message_box(g, w, h, *s.osd_text);
    } else if (s.is_paused) {
        draw_pause_box(g, w, h);
    }
    draw_bottom_panel(g, s, w, h);
    fb.present();
}

void clear_player_overlay(Framebuffer& fb, const PlayerSession& s) {
    std::fill(fb.pixels.begin(), fb.pixels.end(), kTransparent);
    // Full screen needs no bands, so only the transparent fill is presented.
    if (!s.full_screen) {
        // Black bands hide whatever the display shows outside the letterbox window.
        const int w = s.screen_w;
        const int h = s.screen_h;
        const VideoWindow v{s.window_x, s.window_y, s.window_w, s.window_h};
        // Each band is drawn only when it is non-empty; the side bands span the full height and
        // overlap the top and bottom bands in the same colour. On a 1024x768 screen with y=96 and
        // h=576, this fills rows 0-95 and 672-767.
        if (v.y > 0) fill_rect(fb, 0, 0, w, v.y, kOpaqueBlack);
        if (v.y + v.h < h) fill_rect(fb, 0, v.y + v.h, w, h - (v.y + v.h), kOpaqueBlack);
        if (v.x > 0) fill_rect(fb, 0, 0, v.x, h, kOpaqueBlack);
        if (v.x + v.w < w) fill_rect(fb, v.x + v.w, 0, w - (v.x + v.w), h, kOpaqueBlack);
    }
    fb.present();
}

void update_player_overlay(Graphics& g, PlayerSession& s, std::string_view title, std::string_view subtitle,
                           SessionClock::time_point now) {
    // While paused the overlay stays up regardless of the timer.
    if (s.is_paused || now < s.overlay_until) {
        draw_player_overlay(g, s, title, subtitle, now);
        s.overlay_drawn = true;
    } else if (s.overlay_drawn) {
        clear_player_overlay(g.framebuffer, s);
        s.overlay_drawn = false;
    }
}

}  // namespace zr
