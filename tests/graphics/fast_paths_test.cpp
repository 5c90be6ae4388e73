// The fast drawing paths against the plain per-pixel rules: kept scaled images against
// draw_image_rounded on the Framebuffer, and blended spans against blend_pixel, byte for byte.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/drawing_fixture.h"
#include "graphics/graphics.h"

namespace zr {
namespace {

using namespace test;  // the drawing fixture

constexpr int kW = 320;
constexpr int kH = 240;

struct ImageCase {
    const char* name;
    uint32_t iw, ih;
    int x, y, w, h, radius;
};

// Posters on cards as the renderer draws them, other scales, and every way of leaving the screen.
const ImageCase kImageCases[] = {
    {"card inside", 118, 158, 40, 20, 236, 316 / 2, 8},
    {"card cut left", 118, 158, -100, 10, 236, 220, 8},
    {"card cut right", 118, 158, kW - 50, 10, 236, 220, 8},
    {"card cut top", 118, 158, 30, -200, 236, 316, 8},
    {"card cut bottom", 118, 158, 30, kH - 30, 236, 316, 8},
    {"card cut top left", 118, 158, -5, -7, 236, 316, 8},
    {"card cut bottom right", 118, 158, kW - 3, kH - 2, 236, 316, 8},
    {"card over every edge", 118, 158, -232, -300, 236 * 3, 316 * 2, 8},
    {"card off screen", 118, 158, kW + 1, 0, 236, 316, 8},
    {"same size, nearest", 236, 316, -20, -40, 236, 316, 8},
    {"cropped wide image", 300, 120, 10, 10, 120, 150, 5},
    {"odd sizes", 13, 7, 3, 5, 37, 23, 4},
    {"no radius", 118, 158, 0, 0, 59, 79, 0},
    {"radius past half a side", 40, 40, 10, 10, 50, 30, 40},
    {"negative radius", 40, 40, 10, 10, 50, 30, -3},
    {"one pixel image", 1, 1, 5, 5, 30, 20, 6},
    {"reduced image", 200, 200, 10, 10, 50, 50, 8},
};

TEST(KeptScaledImages, DrawTheSamePixelsAsTheExactRule) {
    uint32_t seed = 1;
    for (const ImageCase& c : kImageCases) {
        for (Alpha alpha : {Alpha::Opaque, Alpha::Mixed}) {
            SCOPED_TRACE(std::string(c.name) + (alpha == Alpha::Opaque ? ", opaque" : ", with transparent pixels"));
            const Image img = random_image(c.iw, c.ih, alpha, seed++);
            Framebuffer want = Framebuffer::in_memory(kW, kH);
            paint(want);
            draw_image_rounded(want, img.view(), c.x, c.y, c.w, c.h, c.radius);

            // The image held by a shared owner (kept), and without one (drawn by the exact rule).
            const auto shared = std::make_shared<const Image>(img);
            for (bool by_owner : {false, true}) {
                Framebuffer fb = Framebuffer::in_memory(kW, kH);
                Graphics g = Graphics::create(fb);
                // The first draw scales and keeps the image, the second draws from what was kept.
                for (int frame = 0; frame < 2; ++frame) {
                    paint(fb);
                    draw_image_rounded(g, by_owner ? shared : nullptr, shared->view(), c.x, c.y, c.w, c.h, c.radius);
                    EXPECT_TRUE(same_pixels(want, fb)) << "frame " << frame << (by_owner ? ", shared" : ", no owner");
                    release_unused_images(g);
                }
            }
        }
    }
}

// A shared image is known by its owner, never by content: an equal image in another object is
// another image, and an owner replaced by a new one (a poster downloaded again under its URL) is
// scaled afresh. The kept owner is let go with its scaled image.
TEST(KeptScaledImages, ASharedImageIsKnownByItsOwner) {
    Framebuffer fb = Framebuffer::in_memory(kW, kH);
    Graphics g = Graphics::create(fb);
    auto a = std::make_shared<const Image>(random_image(118, 158, Alpha::Opaque, 11));
    const auto equal = std::make_shared<const Image>(*a);
    draw_image_rounded(g, a, a->view(), 0, 0, 236, 316, 8);
    draw_image_rounded(g, a, a->view(), 20, 0, 236, 316, 8);
    EXPECT_EQ(scaled_image_count(g), 1u);
    draw_image_rounded(g, equal, equal->view(), 0, 0, 236, 316, 8);
    EXPECT_EQ(scaled_image_count(g), 2u);
    EXPECT_EQ(scaled_image_bytes(g), 2 * size_t{236} * 316 * 4);  // no copies of the images

    // The caller lets `a` go and draws its successor, while the cache still holds `a`.
    const std::weak_ptr<const Image> old = a;
    a = std::make_shared<const Image>(random_image(118, 158, Alpha::Mixed, 12));
    EXPECT_FALSE(old.expired());
    Framebuffer want = Framebuffer::in_memory(kW, kH);
    paint(want);
    draw_image_rounded(want, a->view(), -5, 3, 236, 316, 8);
    paint(fb);
    draw_image_rounded(g, a, a->view(), -5, 3, 236, 316, 8);
    EXPECT_TRUE(same_pixels(want, fb));
    EXPECT_EQ(scaled_image_count(g), 3u);

    release_unused_images(g);
    draw_image_rounded(g, a, a->view(), -5, 3, 236, 316, 8);
    release_unused_images(g);  // the old image was not drawn in this frame
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(scaled_image_count(g), 1u);
    // Without an owner the image is drawn by the exact rule and nothing is kept.
    draw_image_rounded(g, nullptr, a->view(), -5, 3, 236, 316, 8);
    EXPECT_EQ(scaled_image_count(g), 1u);
    EXPECT_EQ(scaled_image_bytes(g), size_t{236} * 316 * 4);
}

TEST(KeptScaledImages, ImagesThatAFrameDidNotDrawAreDropped) {
    Framebuffer fb = Framebuffer::in_memory(kW, kH);
    Graphics g = Graphics::create(fb);
    const auto a = std::make_shared<const Image>(random_image(118, 158, Alpha::Opaque, 1));
    const auto b = std::make_shared<const Image>(random_image(118, 158, Alpha::Mixed, 2));
    draw_image_rounded(g, a, a->view(), 0, 0, 236, 316, 8);
    draw_image_rounded(g, b, b->view(), 10, 0, 236, 316, 8);
    release_unused_images(g);
    EXPECT_EQ(scaled_image_count(g), 2u);
    draw_image_rounded(g, b, b->view(), 10, 0, 236, 316, 8);
    release_unused_images(g);
    EXPECT_EQ(scaled_image_count(g), 1u);
    EXPECT_EQ(scaled_image_bytes(g), size_t{236} * 316 * 4);
    release_unused_images(g);
    EXPECT_EQ(scaled_image_count(g), 0u);
    EXPECT_EQ(scaled_image_bytes(g), 0u);
}

TEST(KeptScaledImages, StayWithinTheirBudgetAndDrawTheRestExactly) {
    // More cards in one frame than the budget holds: the ones that do not fit are drawn by the
    // exact rule, and the picture is the same.
    constexpr size_t kPerCard = size_t{236} * 316 * 4;
    const size_t cards = kScaledImageBytes / kPerCard + 4;
    std::vector<std::shared_ptr<const Image>> images;
    for (size_t i = 0; i < cards; ++i)
        images.push_back(std::make_shared<const Image>(random_image(118, 158, Alpha::Opaque, 100 + static_cast<uint32_t>(i))));
    Framebuffer want = Framebuffer::in_memory(kW, kH);
    Framebuffer fb = Framebuffer::in_memory(kW, kH);
    Graphics g = Graphics::create(fb);
    for (int frame = 0; frame < 2; ++frame) {
        for (size_t i = 0; i < cards; ++i) {
            const int x = static_cast<int>(i % 8) * 40 - 20;
            const int y = static_cast<int>(i / 8) * 30 - 40;
            if (frame == 0) draw_image_rounded(want, images[i]->view(), x, y, 236, 316, 8);
            draw_image_rounded(g, images[i], images[i]->view(), x, y, 236, 316, 8);
        }
        EXPECT_TRUE(same_pixels(want, fb)) << "frame " << frame;
        EXPECT_LE(scaled_image_bytes(g), kScaledImageBytes);
        EXPECT_EQ(scaled_image_count(g), kScaledImageBytes / kPerCard);
        release_unused_images(g);
    }
}

TEST(KeptScaledImages, TheStraightforwardFlagDrawsByTheExactRule) {
    Framebuffer fb = Framebuffer::in_memory(kW, kH);
    Graphics g = Graphics::create(fb);
    g.straightforward = true;
    const auto img = std::make_shared<const Image>(random_image(118, 158, Alpha::Mixed, 3));
    Framebuffer want = Framebuffer::in_memory(kW, kH);
    draw_image_rounded(want, img->view(), -3, 4, 236, 316, 8);
    draw_image_rounded(g, img, img->view(), -3, 4, 236, 316, 8);
    EXPECT_TRUE(same_pixels(want, fb));
    EXPECT_EQ(scaled_image_count(g), 0u);
}

TEST(BlendRect, EqualsBlendPixelOnEveryPixel) {
    struct Rect {
        int x, y, w, h;
    };
    // Inside, across each edge, over the whole screen, empty and negative; widths that are and are
    // not multiples of four.
    const Rect rects[] = {{10, 10, 236, 1},  {-7, 3, 50, 9},     {kW - 13, 20, 40, 5}, {5, -4, 31, 10},
                          {5, kH - 3, 17, 8}, {-9, -9, kW + 30, kH + 30}, {30, 30, 0, 5}, {30, 30, -5, 5},
                          {kW, 0, 10, 10},    {0, 0, 3, 3}};
    const uint32_t colors[] = {0xFF0A0A12, 0x80FFFFFF, 0x00000000, 0xFFFFFFFF};
    const uint8_t alphas[] = {0, 1, 2, 122, 128, 242, 254, 255};
    for (const Rect& r : rects) {
        for (uint32_t color : colors) {
            for (uint8_t alpha : alphas) {
                SCOPED_TRACE(::testing::Message() << "rect " << r.x << "," << r.y << " " << r.w << "x" << r.h << " colour "
                                                  << std::hex << color << std::dec << " alpha " << int{alpha});
                Framebuffer want = Framebuffer::in_memory(kW, kH);
                Framebuffer got = Framebuffer::in_memory(kW, kH);
                paint(want);
                paint(got);
                for (int y = r.y; y < r.y + r.h; ++y) {
                    for (int x = r.x; x < r.x + r.w; ++x) blend_pixel(want, x, y, color, alpha);
                }
                blend_rect(got, r.x, r.y, r.w, r.h, color, alpha);
                ASSERT_TRUE(same_pixels(want, got));
            }
        }
    }
}

TEST(BlendRect, MixesEveryChannelValueAtEveryAlphaExactly) {
    // One row holds all 256 destination values in each channel; every source value and alpha.
    Framebuffer want = Framebuffer::in_memory(256, 1);
    Framebuffer got = Framebuffer::in_memory(256, 1);
    for (uint32_t s = 0; s < 256; s += 5) {
        for (uint32_t a = 1; a < 255; ++a) {
            for (uint32_t d = 0; d < 256; ++d) want.pixels[d] = got.pixels[d] = 0x12000000u | d << 16 | (255 - d) << 8 | d;
            const uint32_t color = 0xFF000000u | s << 16 | (255 - s) << 8 | (s * 7 & 0xFF);
            for (int x = 0; x < 256; ++x) blend_pixel(want, x, 0, color, static_cast<uint8_t>(a));
            blend_rect(got, 0, 0, 256, 1, color, static_cast<uint8_t>(a));
            ASSERT_TRUE(same_pixels(want, got)) << "source " << s << " alpha " << a;
        }
    }
}

TEST(DrawText, QuadsDrawTheSamePixelsAsBlendPixel) {
    struct TextCase {
        const char* name;
        int x, y;
    };
    // Inside, cut by each edge and by two at once, partly and wholly off screen; pen positions
    // of every remainder modulo four, so that glyph rows meet the screen's edges mid-quad.
    const TextCase places[] = {{"inside", 10, 40},          {"cut left", -13, 60},       {"cut left by one", -1, 80},
                               {"cut right", kW - 37, 100}, {"cut right by two", kW - 70, 120},
                               {"cut top", 20, 6},          {"cut bottom", 30, kH + 3},  {"top left corner", -9, 4},
                               {"bottom right corner", kW - 25, kH + 2}, {"off screen right", kW + 5, 50},
                               {"off screen above", 10, -40}};
    const char* texts[] = {"Xin chào VIỆT NAM 0123 [L1] • ĐÃ XEM", "Wg", "\u00a0 \x01\xff"};
    const float sizes[] = {11.0f, 13.0f, 22.0f, 40.0f};
    // Opaque and translucent colours: full coverage stores the colour's alpha byte as it is.
    const uint32_t colors[] = {0xFFFFFFFF, 0xFFAAAAAA, 0x80E50914, 0x00FFC107};
    Canvas plain(kW, kH);
    plain.g.straightforward = true;
    Canvas fast(kW, kH);
    for (const TextCase& at : places) {
        for (int shift = 0; shift < 4; ++shift) {
            for (const char* text : texts) {
                for (float size : sizes) {
                    for (uint32_t color : colors) {
                        SCOPED_TRACE(::testing::Message() << at.name << " +" << shift << " \"" << text << "\" size " << size
                                                          << " colour " << std::hex << color);
                        paint(plain.fb);
                        paint(fast.fb);
                        draw_text(plain.g, text, at.x + shift, at.y, color, size);
                        draw_text(fast.g, text, at.x + shift, at.y, color, size);
                        ASSERT_TRUE(same_pixels(plain.fb, fast.fb));
                    }
                }
            }
        }
    }
}

TEST(DrawTextWrapped, AddingWordWidthsBreaksWhereMeasuringWholeLinesDoes) {
    // Maximum widths around each break, one and two lines, words wider than the line.
    const char* text = "Một bộ phim có tên khá dài   với\nnhững từ Ngắnvàrấtrấtrấtdàiliềnnhau x";
    Canvas plain(kW, kH);
    plain.g.straightforward = true;
    Canvas fast(kW, kH);
    for (int max_width = 0; max_width <= 260; max_width += 3) {
        for (uint32_t lines : {1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << "width " << max_width << " lines " << lines);
            paint(plain.fb);
            paint(fast.fb);
            draw_text_wrapped(plain.g, text, 5, 20, max_width, lines, 0xFFFFFFFF, 14.0f);
            draw_text_wrapped(fast.g, text, 5, 20, max_width, lines, 0xFFFFFFFF, 14.0f);
            ASSERT_TRUE(same_pixels(plain.fb, fast.fb));
        }
    }
}

}  // namespace
}  // namespace zr
