#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics.h"

namespace zr {
namespace {

constexpr uint32_t kBg = kBackgroundColor;

struct TestImage {
    std::vector<uint8_t> rgba;
    uint32_t width;
    uint32_t height;

    TestImage(uint32_t w, uint32_t h) : rgba(static_cast<size_t>(w) * h * 4), width(w), height(h) {}
    void set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    ImageView view() const { return {rgba, width, height}; }
};

uint32_t at(const Framebuffer& fb, int x, int y) { return fb.pixels[static_cast<size_t>(y) * fb.width + x]; }
uint32_t red(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t green(uint32_t p) { return (p >> 8) & 0xFF; }

// A poster-sized image whose red channel is twice the column and green the row: sampled at half
// steps, the bilinear mix gives red = column of the target and green = half its row.
TestImage gradient(uint32_t w, uint32_t h) {
    TestImage img(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) img.set(x, y, static_cast<uint8_t>(2 * x), static_cast<uint8_t>(y), 0, 255);
    }
    return img;
}

TEST(DrawImageRounded, EnlargedPosterIsSampledBilinearly) {
    Framebuffer fb = Framebuffer::in_memory(236, 316);
    const TestImage img = gradient(118, 158);
    draw_image_rounded(fb, img.view(), 0, 0, 236, 316, 8);
    for (int y = 8; y < 308; ++y) {
        for (int x = 8; x < 228; ++x) {
            const uint32_t p = at(fb, x, y);
            ASSERT_EQ(p >> 24, 0xFFu);
            ASSERT_EQ(red(p), static_cast<uint32_t>(std::min(x, 234))) << x << "," << y;
            ASSERT_EQ(green(p), static_cast<uint32_t>(y / 2)) << x << "," << y;
        }
    }
    // The last column and row repeat the image's edge instead of reading past it.
    EXPECT_EQ(red(at(fb, 235, 150)), 234u);
    EXPECT_EQ(green(at(fb, 150, 315)), 157u);
}

TEST(DrawImageRounded, LeavesPixelsOutsideTheRoundedCornersAlone) {
    Framebuffer fb = Framebuffer::in_memory(236, 316);
    const TestImage img = gradient(118, 158);
    draw_image_rounded(fb, img.view(), 0, 0, 236, 316, 8);
    for (auto [x, y] : {std::pair{0, 0}, {2, 2}, {7, 0}, {0, 7}, {228, 0}, {235, 315}, {233, 313}, {0, 315}}) {
        EXPECT_EQ(at(fb, x, y), kBg) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{3, 3}, {8, 0}, {0, 8}, {227, 0}, {232, 312}, {235, 8}}) {
        EXPECT_NE(at(fb, x, y), kBg) << x << "," << y;
    }
}

TEST(DrawImageRounded, SameSizeImageIsCopiedOneToOne) {
    Framebuffer fb = Framebuffer::in_memory(236, 316);
    TestImage img(236, 316);
    std::mt19937 rng(7);
    for (uint32_t y = 0; y < 316; ++y) {
        for (uint32_t x = 0; x < 236; ++x) {
            const uint32_t v = rng();
            img.set(x, y, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 255);
        }
    }
    draw_image_rounded(fb, img.view(), 0, 0, 236, 316, 0);
    for (uint32_t y = 0; y < 316; ++y) {
        for (uint32_t x = 0; x < 236; ++x) {
            const uint8_t* p = img.rgba.data() + (y * 236 + x) * 4;
            ASSERT_EQ(at(fb, x, y), 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]) << x << "," << y;
        }
    }
}

// Just below a scale of 0.99 the image is enlarged bilinearly; from 0.99 on the nearest source
// pixel is taken. Red is twice the source column, so the two are told apart by the second and
// third target pixels.
TEST(DrawImageRounded, SwitchesToNearestSamplingAtScale099) {
    struct Case {
        uint32_t image_width;
        uint32_t want_red[3];
    } cases[] = {
        {99, {0, 0, 2}},  // scale 0.99: nearest
        {98, {0, 1, 3}},  // scale 0.98: 1.96 and 3.92 truncated
    };
    for (const Case& c : cases) {
        Framebuffer fb = Framebuffer::in_memory(100, 1);
        const TestImage img = gradient(c.image_width, 1);
        draw_image_rounded(fb, img.view(), 0, 0, 100, 1, 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(red(at(fb, i, 0)), c.want_red[i]) << c.image_width << " at " << i;
    }
}

TEST(DrawImageRounded, BlendsByTheImageAlpha) {
    Framebuffer fb = Framebuffer::in_memory(3, 1);
    TestImage img(3, 1);
    img.set(0, 0, 255, 0, 0, 0);    // transparent: untouched
    img.set(1, 0, 255, 0, 0, 128);  // (255·128 + 15·127) / 255 = 135, 15·127 / 255 = 7
    img.set(2, 0, 1, 2, 3, 255);    // opaque: stored with alpha byte 0xFF
    fb.pixels[0] = 0x00ABCDEF;
    draw_image_rounded(fb, img.view(), 0, 0, 3, 1, 0);
    EXPECT_EQ(fb.pixels, (std::vector<uint32_t>{0x00ABCDEF, 0xFF870707, 0xFF010203}));
}

TEST(DrawImageRounded, ClipsToTheBufferAndSkipsEmptyImages) {
    Framebuffer fb = Framebuffer::in_memory(4, 4);
    TestImage img(4, 4);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) img.set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9, 255);
    }
    draw_image_rounded(fb, TestImage(0, 0).view(), 0, 0, 4, 4, 0);
    EXPECT_EQ(fb.pixels, std::vector<uint32_t>(16, kBg));
    draw_image_rounded(fb, img.view(), -2, -1, 4, 4, 0);
    EXPECT_EQ(at(fb, 0, 0), 0xFF020109u);  // image pixel (2, 1)
    EXPECT_EQ(at(fb, 1, 2), 0xFF030309u);  // image pixel (3, 3)
    EXPECT_EQ(at(fb, 2, 0), kBg);
    EXPECT_EQ(at(fb, 0, 3), kBg);
}

}  // namespace
}  // namespace zr
