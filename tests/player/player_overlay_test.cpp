/*
 * Tests the player overlay on a 1024x768 in-memory framebuffer by reading pixels back at fixed
 * positions. The parts covered are the top bar with its red rule, the bottom panel with progress
 * track, fill and knob, the centred message and pause boxes, and the clear that blacks out
 * everything around the video window. It also covers update_player_overlay's show and hide timing.
 * OverlayRig holds the framebuffer, graphics and session, with the overlay shown until four
 * seconds after t0. Colours are 32-bit values with alpha in the top byte, so 0x00000000 reads as
 * transparent and 0xFF000000 as opaque black.
 */
#include "player/player_overlay.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace zr {
namespace {

using namespace std::chrono_literals;

// The overlay colours the tests look for exactly.
constexpr uint32_t kRed = 0xFFE50914;
constexpr uint32_t kYellow = 0xFFFFCC00;
constexpr uint32_t kTrack = 0xFF383838;
constexpr uint32_t kWhite = 0xFFFFFFFF;

struct OverlayRig {
    Framebuffer fb;
    Graphics g;
    PlayerSession s;
    SessionClock::time_point t0 = SessionClock::now();

    // fb is declared before g, so the framebuffer exists before Graphics::create draws into it.
    explicit OverlayRig(int w = 1024, int h = 768) : fb(Framebuffer::in_memory(w, h)), g(Graphics::create(fb)) {
        s.screen_w = w;
        s.screen_h = h;
        s.overlay_until = t0 + 4s;
    }
    // Pixels are row-major with the framebuffer width as the row stride.
    uint32_t at(int x, int y) const { return fb.pixels[static_cast<size_t>(y) * fb.width + x]; }
    void draw(SessionClock::time_point now) { draw_player_overlay(g, s, "Phim thử", "Tập 1 [Server 1]", now); }
    void draw() { draw(t0); }
    // True when some pixel of the rectangle holds `color` exactly.
    bool any(int x0, int y0, int x1, int y1, uint32_t color) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y) == color) return true;
        return false;
    }
};

// A fresh session has no position or duration, so the track is drawn bare. It spans x 35 through
// 988, 954 pixels, and the panel starts 105 rows from the bottom. The status text sits
// right-aligned 35 pixels from the right edge.
TEST(PlayerOverlay, FirstFrame) {
    OverlayRig r;
    std::fill(r.fb.pixels.begin(), r.fb.pixels.end(), 0xFF123456u);
    r.draw();
    const int h = 768;
    EXPECT_EQ(r.at(1000, 1), kRed);             // top rule
    EXPECT_EQ(r.at(1000, 3), 0xD0141414u);      // top bar
    EXPECT_EQ(r.at(1000, 75), 0x00000000u);     // below it: transparent
    EXPECT_EQ(r.at(512, 384), 0x00000000u);     // no box in the middle
    EXPECT_EQ(r.at(1000, h - 105), 0xE8141414u);  // bottom panel
    EXPECT_EQ(r.at(1000, h - 106), 0x00000000u);
    EXPECT_EQ(r.at(35, h - 84), kTrack);        // an empty track: no fill, no knob
    EXPECT_EQ(r.at(988, h - 84), kTrack);
    EXPECT_EQ(r.at(989, h - 84), 0xE8141414u);
    EXPECT_FALSE(r.any(0, h - 95, 1024, h - 70, kWhite));
    EXPECT_FALSE(r.any(0, 0, 1024, 768, kYellow));
    const int tw = measure_text(r.g, "[ĐANG PHÁT]", 15.0f);
    EXPECT_TRUE(r.any(1024 - 35 - tw, h - 72, 1024 - 35, h - 57, 0xFF00E676));
    EXPECT_TRUE(r.any(35, h - 72, 140, h - 57, kWhite));  // the time text
}

TEST(PlayerOverlay, ProgressFillAndKnob) {
    struct Case {
        int64_t position, duration;
        int fill_end;  // first x after the red fill (35: no fill)
        int knob;      // left edge of the knob, -1 for none
    };
    // The fill is 954 * position / duration pixels: 5000 of 10000 gives 477, ending at x 512. The
    // 8-pixel knob is centred on the fill's end (512 - 4 = 508) but kept within the track, so an
    // overshoot puts it at 981 and zero or a negative position at 35. A zero duration gives
    // neither fill nor knob.
    const Case cases[] = {
        {5000, 10000, 35 + 477, 508},
        {20000, 10000, 35 + 954, 1024 - 43},
        {0, 10000, 35, 35},
        {-500, 10000, 35, 35},
        {5000, 0, 35, -1},
    };
    for (const Case& c : cases) {
        OverlayRig r;
        r.s.position_ms = c.position;
        r.s.duration_ms = c.duration;
        r.draw();
        // The track's row, 84 rows above the bottom; the knob runs 16 rows, from 91 to 76 above
        // it.
        const int y = 768 - 84;
        SCOPED_TRACE(c.position);
        if (c.knob < 0) {
            EXPECT_FALSE(r.any(0, 768 - 95, 1024, 768 - 70, kWhite));
            EXPECT_EQ(r.at(36, y), kTrack);
            continue;
        }
        EXPECT_EQ(r.at(c.knob, 768 - 91), kWhite);
        EXPECT_EQ(r.at(c.knob + 7, 768 - 76), kWhite);
        EXPECT_NE(r.at(c.knob + 8, 768 - 91), kWhite);
        EXPECT_NE(r.at(c.knob - 1, 768 - 91), kWhite);
        if (c.fill_end > 35) {
            EXPECT_EQ(r.at(c.knob - 1, y), kRed);  // the fill runs under the knob
            EXPECT_EQ(r.at(35, y), kRed);
        } else {
            EXPECT_EQ(r.at(c.knob + 8, y), kTrack);
        }
        if (c.fill_end < 989) {
            EXPECT_EQ(r.at(std::max(c.fill_end, c.knob + 8), y), kTrack);
        }
    }
}

// A negative time shows as 00:00, seconds are truncated (61999 ms gives 01:01), and hours appear
// only from one hour on, with no two-digit limit.
TEST(PlayerOverlay, TimeTexts) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00"}, {-5000, "00:00"}, {61'999, "01:01"}, {3'599'999, "59:59"},
        {3'600'000, "01:00:00"}, {36'061'000, "10:01:01"}, {360'000'000, "100:00:00"},
    };
    for (auto [ms, text] : cases) EXPECT_EQ(player_time_text(ms), text) << ms;
}

// Left edge of the centred box, found by its outline on the middle row.
int box_left(const OverlayRig& r, uint32_t outline) {
    for (int x = 0; x < 1024; ++x)
        if (r.at(x, 384) == outline) return x;
    return -1;
}

// The box is the text width plus 56 but at least 220 pixels wide, and 56 rows high, centred at
// ((1024 - width) / 2, 356). It has a red outline, including its bottom row, around a 0xE81E1E1E
// fill.
TEST(PlayerOverlay, MessageBoxWidth) {
    for (const char* message : {"A", "TỈ LỆ: 16:9 CHUẨN (LETTERBOX)"}) {
        OverlayRig r;
        r.s.osd_text = message;
        r.s.osd_set_at = r.t0;
        r.draw();
        const int tw = measure_text(r.g, message, 22.0f);
        const int box_w = std::max(tw + 56, 220);
        const int x = (1024 - box_w) / 2;
        const int y = (768 - 56) / 2;
        EXPECT_EQ(box_left(r, kRed), x) << message;
        EXPECT_EQ(r.at(x + box_w - 1, y + 28), kRed);
        EXPECT_EQ(r.at(x + box_w, y + 28), 0x00000000u);
        EXPECT_EQ(r.at(x + 2, y + 2), 0xE81E1E1Eu);
        EXPECT_EQ(r.at(x + 2, y - 1), 0x00000000u);
        EXPECT_EQ(r.at(x + 2, y + 55), kRed);
    }
}

// While paused, a message 500 ms old still takes the centre in place of the pause box. By 1500 ms
// the message has gone and the yellow pause box shows, as wide as its text plus 56, with its own
// 0xEE1E1E1E fill. The status text turns yellow as well.
TEST(PlayerOverlay, MessageGivesWayToPauseBox) {
    OverlayRig r;
    r.s.is_paused = true;
    r.s.osd_text = "▶▶ +10 GIÂY";
    r.s.osd_set_at = r.t0;
    r.draw(r.t0 + 500ms);
    EXPECT_NE(box_left(r, kRed), -1);
    EXPECT_EQ(box_left(r, kYellow), -1);
    r.draw(r.t0 + 1500ms);
    EXPECT_EQ(box_left(r, kRed), -1);
    const int box_w = measure_text(r.g, "❚❚ ĐANG TẠM DỪNG", 22.0f) + 56;
    EXPECT_EQ(box_left(r, kYellow), (1024 - box_w) / 2);
    EXPECT_EQ(r.at(box_left(r, kYellow) + 2, (768 - 56) / 2 + 2), 0xEE1E1E1Eu);
    const int tw = measure_text(r.g, "[TẠM DỪNG]", 15.0f);
    EXPECT_TRUE(r.any(1024 - 35 - tw, 768 - 72, 1024 - 35, 768 - 57, kYellow));
}

// The clear makes everything outside the video window opaque black and the window itself
// transparent, but in full screen it makes the whole frame transparent.
TEST(PlayerOverlay, ClearBlacksOutAroundTheWindow) {
    struct Case {
        VideoWindow window;
        bool full_screen;
        std::vector<std::pair<int, int>> black, clear;
    };
    const Case cases[] = {
        {{0, 96, 1024, 576}, false, {{0, 0}, {1023, 95}, {0, 672}, {1023, 767}}, {{0, 96}, {1023, 671}}},
        {{32, 0, 960, 768}, false, {{0, 0}, {31, 767}, {992, 0}, {1023, 767}}, {{32, 0}, {991, 767}}},
        {{0, 96, 1024, 576}, true, {}, {{0, 0}, {1023, 767}, {512, 384}}},
    };
    for (const Case& c : cases) {
        OverlayRig r;
        std::fill(r.fb.pixels.begin(), r.fb.pixels.end(), 0xFF123456u);
        r.s.window_x = c.window.x;
        r.s.window_y = c.window.y;
        r.s.window_w = c.window.w;
        r.s.window_h = c.window.h;
        r.s.full_screen = c.full_screen;
        clear_player_overlay(r.fb, r.s);
        for (auto [x, y] : c.black) EXPECT_EQ(r.at(x, y), 0xFF000000u) << x << "," << y;
        for (auto [x, y] : c.clear) EXPECT_EQ(r.at(x, y), 0x00000000u) << x << "," << y;
    }
}

// Before overlay_until the overlay is drawn, and its top rule covers pixel (0, 0). At exactly
// overlay_until it is cleared once and overlay_drawn drops, and later steps leave the framebuffer
// alone. Pausing brings the overlay back whatever the time.
TEST(PlayerOverlay, StepDrawsThenClearsOnce) {
    OverlayRig r;
    update_player_overlay(r.g, r.s, "T", "S", r.t0 + 1s);
    EXPECT_TRUE(r.s.overlay_drawn);
    EXPECT_EQ(r.at(1000, 1), kRed);
    EXPECT_EQ(r.at(0, 0), kRed);  // the bands of the clear are not there while it is shown
    update_player_overlay(r.g, r.s, "T", "S", r.t0 + 4s);
    EXPECT_FALSE(r.s.overlay_drawn);
    EXPECT_EQ(r.at(1000, 1), 0xFF000000u);
    EXPECT_EQ(r.at(500, 300), 0x00000000u);
    r.fb.pixels[0] = 0xFF123456u;
    update_player_overlay(r.g, r.s, "T", "S", r.t0 + 5s);  // hidden: nothing is drawn
    EXPECT_EQ(r.at(0, 0), 0xFF123456u);
    r.s.is_paused = true;  // paused: shown however late
    update_player_overlay(r.g, r.s, "T", "S", r.t0 + 60s);
    EXPECT_TRUE(r.s.overlay_drawn);
    EXPECT_EQ(r.at(0, 0), kRed);
}

}  // namespace
}  // namespace zr
