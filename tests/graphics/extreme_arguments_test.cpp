// Drawing with arguments at the ends of their range: positions of INT_MIN and INT_MAX, huge and
// negative radii and thicknesses, sizes that pass INT_MAX when added to a position. Every
// operation clips and draws what its rule says in exact integers; the sanitizer builds run these
// cases for overflows and pointers outside the back buffer. The rectangle shapes are compared with
// their rules worked out pixel by pixel in 64 bits, images drawn from what was kept with the exact
// rule, and text drawn four pixels at a time with text drawn through blend_pixel.
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "graphics/drawing_fixture.h"
#include "graphics/graphics.h"

namespace zr {
namespace {

using namespace test;  // the drawing fixture

constexpr int kW = 48;
constexpr int kH = 32;
constexpr uint32_t kInk = 0xFF3366CC;

bool in_range(int64_t v, int64_t lo, int64_t hi) { return lo <= v && v < hi; }

bool in_rect(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h) {
    return in_range(px, x, x + w) && in_range(py, y, y + h);
}

// The rules of the shapes for one pixel, in 64-bit arithmetic where nothing can wrap.
bool outline_covers(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h, int64_t t) {
    return in_rect(px, py, x, y, w, t) || in_rect(px, py, x, y + h - t, w, t) || in_rect(px, py, x, y, t, h) ||
           in_rect(px, py, x + w - t, y, t, h);
}

bool rounded_rect_covers(int64_t px, int64_t py, int x, int y, int w, int h, int radius) {
    const int64_t r = std::min({radius, w / 2, h / 2});
    if (in_rect(px, py, x + r, y, w - 2 * r, h)) return true;
    if (in_rect(px, py, x, y + r, r, h - 2 * r)) return true;
    if (in_rect(px, py, int64_t{x} + w - r, y + r, r, h - 2 * r)) return true;
    if (r < 1) return false;
    // A corner pixel is (x + k or x + w − 1 − k, y + i or y + h − 1 − i) for i, k below r inside
    // the quarter circle.
    for (const int64_t k : {px - x, int64_t{x} + w - 1 - px}) {
        for (const int64_t i : {py - y, int64_t{y} + h - 1 - py}) {
            if (in_range(k, 0, r) && in_range(i, 0, r) && (r - k) * (r - k) + (r - i) * (r - i) <= r * r) return true;
        }
    }
    return false;
}

// A painted buffer with `ink` stored on every pixel that `covers` says the shape covers.
template <class Covers>
Framebuffer expected(Covers covers) {
    Framebuffer fb = Framebuffer::in_memory(kW, kH);
    paint(fb);
    for (int py = 0; py < kH; ++py) {
        for (int px = 0; px < kW; ++px) {
            if (covers(px, py)) fb.pixels[static_cast<size_t>(py) * kW + static_cast<size_t>(px)] = kInk;
        }
    }
    return fb;
}

struct RectCase {
    const char* name;
    int x, y, w, h;
    int extra;  // thickness of the outline, radius of the rounded rectangle
};

const RectCase kRectCases[] = {
    {"everything at INT_MIN", INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    {"everything at INT_MAX", INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    {"INT_MIN corner, INT_MAX size: ends at -1", INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX},
    {"just off screen with the largest size", -10, -10, INT_MAX, INT_MAX, 3},
    {"whole screen, radius and thickness INT_MAX", -10, -10, INT_MAX, INT_MAX, INT_MAX},
    {"whole screen, radius and thickness INT_MIN", -5, -5, 60, 40, INT_MIN},
    {"right edge past INT_MAX, back on screen by the thickness", INT_MAX - 7, 2, 30, 20, INT_MAX},
    {"bottom edge past INT_MAX, back on screen by the thickness", -5, INT_MAX - 7, INT_MAX, 20, INT_MAX},
    {"left edge far off, right edge on screen", -2147483600, 3, 2147483620, 25, 5},
    {"top edge far off, bottom edge on screen", 4, -2147483600, 30, 2147483620, 6},
    {"corners of a huge radius around the screen", -1073741800, -1073741810, INT_MAX, INT_MAX, INT_MAX},
    {"left corners on screen, right side past INT_MAX", 10, 4, INT_MAX, 20, 6},
    {"right corners on screen, left side far off", -2147483600, 4, 2147483645, 20, INT_MAX},
    {"negative sizes", 20, 20, INT_MIN, INT_MIN, 2},
    {"negative size with INT_MIN radius", 20, 10, -7, 9, INT_MIN},
    {"INT_MAX position", INT_MAX, INT_MAX, 1, 1, 1},
    {"INT_MIN position, size reaching the screen", INT_MIN, 0, INT_MAX, 10, 1},
};

TEST(ExtremeArguments, RectanglesDrawTheirRuleExactly) {
    for (const RectCase& c : kRectCases) {
        SCOPED_TRACE(c.name);
        Framebuffer fb = Framebuffer::in_memory(kW, kH);

        paint(fb);
        fill_rect(fb, c.x, c.y, c.w, c.h, kInk);
        EXPECT_TRUE(same_pixels(expected([&](int px, int py) { return in_rect(px, py, c.x, c.y, c.w, c.h); }), fb))
            << "fill_rect";

        paint(fb);
        draw_rect_outline(fb, c.x, c.y, c.w, c.h, c.extra, kInk);
        EXPECT_TRUE(same_pixels(
            expected([&](int px, int py) { return outline_covers(px, py, c.x, c.y, c.w, c.h, c.extra); }), fb))
            << "draw_rect_outline";

        // A radius of a billion and more must cost only the screen's pixels, not its square.
        const auto start = std::chrono::steady_clock::now();
        paint(fb);
        fill_rounded_rect(fb, c.x, c.y, c.w, c.h, c.extra, kInk);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(same_pixels(
            expected([&](int px, int py) { return rounded_rect_covers(px, py, c.x, c.y, c.w, c.h, c.extra); }), fb))
            << "fill_rounded_rect";

        // blend_rect mixes where fill_rect stores.
        Framebuffer want = Framebuffer::in_memory(kW, kH);
        paint(want);
        for (int py = 0; py < kH; ++py) {
            for (int px = 0; px < kW; ++px) {
                if (in_rect(px, py, c.x, c.y, c.w, c.h)) blend_pixel(want, px, py, kInk, 77);
            }
        }
        paint(fb);
        blend_rect(fb, c.x, c.y, c.w, c.h, kInk, 77);
        EXPECT_TRUE(same_pixels(want, fb)) << "blend_rect";
    }
}

// Fixed points of the cases above, so that the rule worked out here cannot share a fault with the
// code unnoticed.
TEST(ExtremeArguments, RectanglesThatMeetTheScreenFromFarOff) {
    Framebuffer fb = Framebuffer::in_memory(kW, kH);
    paint(fb);
    // Right band at (INT_MAX − 7) + 30 − INT_MAX = 23.
    draw_rect_outline(fb, INT_MAX - 7, 2, 30, 20, INT_MAX, kInk);
    EXPECT_NE(fb.pixels[2 * kW + 22], kInk);
    EXPECT_EQ(fb.pixels[2 * kW + 23], kInk);
    EXPECT_EQ(fb.pixels[21 * kW + kW - 1], kInk);
    EXPECT_NE(fb.pixels[22 * kW + 30], kInk);

    // Corners of radius 1,073,741,823 centred at (23, 13) cover the whole screen.
    paint(fb);
    fill_rounded_rect(fb, -1073741800, -1073741810, INT_MAX, INT_MAX, INT_MAX, kInk);
    for (uint32_t p : fb.pixels) ASSERT_EQ(p, kInk);

    // Rows 4 to 23 ending at x 44, with corners of radius 10 from x 35 on.
    paint(fb);
    fill_rounded_rect(fb, -2147483600, 4, 2147483645, 20, INT_MAX, kInk);
    EXPECT_EQ(fb.pixels[4 * kW + 34], kInk);   // the top edge up to the corner
    EXPECT_NE(fb.pixels[4 * kW + 35], kInk);   // cut off by the corner
    EXPECT_EQ(fb.pixels[13 * kW + 43], kInk);  // near the middle of the right end
    EXPECT_NE(fb.pixels[13 * kW + 45], kInk);
}

struct ImageCase {
    const char* name;
    uint32_t iw, ih;
    int x, y, w, h, radius;
    enum Expect { Nothing, SameAsNoRadius, Something } expect;
};

// Kept images must fit kScaledImageBytes (8 MiB: two million samples); larger ones are drawn by the
// exact rule and must not be allocated, whatever the product of their sides.
const ImageCase kImageCases[] = {
    {"x INT_MIN", 118, 158, INT_MIN, 0, 236, 316, 8, ImageCase::Nothing},
    {"x INT_MAX", 118, 158, INT_MAX, 0, 236, 316, 8, ImageCase::Nothing},
    {"y INT_MIN", 118, 158, 0, INT_MIN, 236, 316, 8, ImageCase::Nothing},
    {"y INT_MAX", 118, 158, 0, INT_MAX, 236, 316, 8, ImageCase::Nothing},
    {"right edge past INT_MAX", 118, 158, INT_MAX - 100, 0, 236, 316, 8, ImageCase::Nothing},
    {"radius INT_MAX", 118, 158, -20, -30, 236, 316, INT_MAX, ImageCase::Nothing},
    {"radius INT_MIN", 118, 158, -20, -30, 236, 316, INT_MIN, ImageCase::SameAsNoRadius},
    {"radius INT_MIN, far right edge", 30, 20, 10, 5, INT_MAX - 9, 20, INT_MIN, ImageCase::SameAsNoRadius},
    {"radius -1", 118, 158, -20, -30, 236, 316, -1, ImageCase::SameAsNoRadius},
    {"radius past half a side, cut by the top", 40, 40, 5, -10, 30, 30, 20, ImageCase::Something},
    {"radius far past the sides", 40, 40, 5, 0, 30, 30, 1000, ImageCase::Nothing},
    {"a kept row of two million, far off to the left", 30, 2, -1999970, 3, 2000000, 1, 8, ImageCase::Something},
    {"a kept column of two million, far off above", 2, 30, 7, -1999980, 1, 2000000, 8, ImageCase::Something},
    {"sides of INT_MAX, too large to keep", 16, 16, -2147483600, -2147483610, INT_MAX, INT_MAX, 8,
     ImageCase::Something},
    // 65536 × 16385 × 4 bytes is 2^32 + 256 KiB: wrapped to 32 bits it would seem to fit.
    {"sides whose product passes 32 bits", 16, 16, -65516, -16365, 65536, 16385, 8, ImageCase::Something},
};

TEST(ExtremeArguments, RoundedImagesKeptAndExact) {
    uint32_t seed = 7;
    for (const ImageCase& c : kImageCases) {
        for (Alpha alpha : {Alpha::Opaque, Alpha::Mixed}) {
            SCOPED_TRACE(std::string(c.name) + (alpha == Alpha::Opaque ? ", opaque" : ", with transparent pixels"));
            const auto img = std::make_shared<const Image>(random_image(c.iw, c.ih, alpha, seed++));
            Framebuffer painted = Framebuffer::in_memory(kW, kH);
            paint(painted);
            Framebuffer want = Framebuffer::in_memory(kW, kH);
            paint(want);
            draw_image_rounded(want, img->view(), c.x, c.y, c.w, c.h, c.radius);
            switch (c.expect) {
                case ImageCase::Nothing: EXPECT_TRUE(same_pixels(painted, want)); break;
                case ImageCase::SameAsNoRadius: {
                    Framebuffer square = Framebuffer::in_memory(kW, kH);
                    paint(square);
                    draw_image_rounded(square, img->view(), c.x, c.y, c.w, c.h, 0);
                    EXPECT_TRUE(same_pixels(square, want));
                    EXPECT_FALSE(same_pixels(painted, want));
                    break;
                }
                case ImageCase::Something:
                    // A few pixels of an image with transparent ones may all be transparent.
                    if (alpha == Alpha::Opaque) {
                        EXPECT_FALSE(same_pixels(painted, want));
                    }
                    break;
            }

            Framebuffer fb = Framebuffer::in_memory(kW, kH);
            Graphics g = Graphics::create(fb);
            for (int frame = 0; frame < 2; ++frame) {
                paint(fb);
                draw_image_rounded(g, img, img->view(), c.x, c.y, c.w, c.h, c.radius);
                EXPECT_TRUE(same_pixels(want, fb)) << "frame " << frame;
                EXPECT_LE(scaled_image_bytes(g), kScaledImageBytes);
                release_unused_images(g);
            }
        }
    }
}

TEST(ExtremeArguments, ImagesTooLargeToKeepAreNotKept) {
    Framebuffer fb = Framebuffer::in_memory(kW, kH);
    Graphics g = Graphics::create(fb);
    const auto img = std::make_shared<const Image>(random_image(16, 16, Alpha::Opaque, 3));
    // w × h × 4 is 2^64 − 2^34 + 4 here: in 32 bits it would be 4 bytes.
    draw_image_rounded(g, img, img->view(), 0, 0, INT_MAX, INT_MAX, 8);
    draw_image_rounded(g, img, img->view(), 0, 0, 65536, 16385, 8);
    EXPECT_EQ(scaled_image_count(g), 0u);
    EXPECT_EQ(scaled_image_bytes(g), 0u);
}

struct TextCase {
    const char* name;
    const char* text;
    int x, y;
};

// 'j' reaches left of its pen and below the baseline; "WWWW" moves the pen by 75 pixels at size 20.
const TextCase kTextCases[] = {
    {"x INT_MIN", "jWj", INT_MIN, 20},
    {"x INT_MAX", "jWj", INT_MAX, 20},
    {"pen moving past INT_MAX", "WWWWj", INT_MAX - 40, 20},
    {"y INT_MIN", "jWj", 5, INT_MIN},
    {"y INT_MAX", "jWj", 5, INT_MAX},
    {"both INT_MIN", "j", INT_MIN, INT_MIN},
    {"both INT_MAX", "j", INT_MAX, INT_MAX},
};

TEST(ExtremeArguments, TextFarOffDrawsNothing) {
    Framebuffer painted = Framebuffer::in_memory(kW, kH);
    paint(painted);
    Canvas plain(kW, kH);
    plain.g.straightforward = true;
    Canvas fast(kW, kH);
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        paint(plain.fb);
        paint(fast.fb);
        draw_text(plain.g, c.text, c.x, c.y, kInk, 20.0f);
        draw_text(fast.g, c.text, c.x, c.y, kInk, 20.0f);
        EXPECT_TRUE(same_pixels(painted, plain.fb)) << "through blend_pixel";
        EXPECT_TRUE(same_pixels(painted, fast.fb)) << "four pixels at a time";

        // Wrapped text moves its pen down by 25 pixels a line, past INT_MAX from near it.
        paint(plain.fb);
        paint(fast.fb);
        draw_text_wrapped(plain.g, "jjjj WWWW jjjj WWWW", c.x, c.y, 10, 4, kInk, 20.0f);
        draw_text_wrapped(fast.g, "jjjj WWWW jjjj WWWW", c.x, c.y, 10, 4, kInk, 20.0f);
        EXPECT_TRUE(same_pixels(painted, plain.fb)) << "wrapped, through blend_pixel";
        EXPECT_TRUE(same_pixels(painted, fast.fb)) << "wrapped, four pixels at a time";
    }
}

TEST(ExtremeArguments, WrappedTextWithTheLargestWidthAndLineCount) {
    Canvas plain(kW, kH);
    plain.g.straightforward = true;
    Canvas fast(kW, kH);
    for (int x : {-30, -1, 3}) {
        SCOPED_TRACE(x);
        paint(plain.fb);
        paint(fast.fb);
        draw_text_wrapped(plain.g, "jW Wj jj", x, 20, INT_MAX, UINT32_MAX, kInk, 20.0f);
        draw_text_wrapped(fast.g, "jW Wj jj", x, 20, INT_MAX, UINT32_MAX, kInk, 20.0f);
        EXPECT_TRUE(same_pixels(plain.fb, fast.fb));
    }
}

}  // namespace
}  // namespace zr
