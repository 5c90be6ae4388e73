/*
 * Tests the poster image steps. decode_image turns PNG, JPEG and WebP bytes into RGBA images and
 * refuses anything else. make_thumbnail scales an image to cover 118 × 158 and crops the centre.
 * Synthetic gradients, whose colour at any point is known, let output pixels be checked against
 * the source position they should sample. Damaged, truncated and oversized files check that
 * decoding refuses them.
 */
#include "cinaro/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "cinaro_fixtures.h"

namespace zr {
namespace {

// Pixels are row-major RGBA, four bytes each; size_t{y} keeps the index computation out of 32-bit
// overflow.
const uint8_t* pixel(const Thumbnail& t, uint32_t x, uint32_t y) { return &t.pixels[(size_t{y} * t.width + x) * 4]; }

void expect_near_rgba(const Thumbnail& t, uint32_t x, uint32_t y, std::array<int, 4> rgba, int tolerance) {
    const uint8_t* p = pixel(t, x, y);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], rgba[static_cast<size_t>(c)], tolerance) << "at " << x << "," << y << " channel " << c;
}

// A w × h image whose red grows with x (0 to 255) and green with y, like the fixture files.
Thumbnail gradient(uint32_t w, uint32_t h) {
    Thumbnail t;
    t.width = w;
    t.height = h;
    t.pixels.resize(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &t.pixels[(size_t{y} * w + x) * 4];
            // Integer division maps x = 0 to 0 and x = w - 1 to 255 exactly; this needs both sides
            // to be at least 2.
            p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
            p[2] = 128;
            p[3] = 255;
        }
    return t;
}

TEST(ThumbnailRule, ScaledSizes) {
    struct Case {
        uint32_t w, h, w2, h2;
    };
    // Scaling keeps the aspect ratio and makes both sides at least 118 × 158, rounding the longer
    // side. For 1280 × 720 the height sets the scale: 1280 × 158 / 720 ≈ 280.9, which rounds to
    // 281. Small images such as 59 × 79 are scaled up.
    for (const Case c : {Case{300, 450, 118, 177}, Case{1280, 720, 281, 158}, Case{600, 900, 118, 177},
                         Case{118, 158, 118, 158}, Case{59, 79, 118, 158}, Case{1, 10000, 118, 1180000},
                         Case{10000, 1, 1580000, 158}}) {
        const ScaledSize s = thumbnail_scale(c.w, c.h);
        EXPECT_EQ(s.width, c.w2) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.h2) << c.w << "x" << c.h;
    }
}

TEST(ThumbnailRule, TallImageIsCroppedAtRowNine) {
    // 300 × 450 scales to 118 × 177; the window starts at y = 9, which in the source is row ~23.7.
    const Thumbnail t = make_thumbnail(gradient(300, 450));
    ASSERT_EQ(t.width, 118u);
    ASSERT_EQ(t.height, 158u);
    ASSERT_EQ(t.pixels.size(), 118u * 158u * 4u);
    // Top left: the source column is about 0.77, giving red ≈ 0.66 → 1, and the row about 23.65,
    // giving green ≈ 23.65 × 255 / 449 ≈ 13.4 → 13.
    expect_near_rgba(t, 0, 0, {1, 13, 128, 255}, 2);
    // Bottom right samples source (≈298.2, ≈422.8), so red ≈ 254.3 and green ≈ 240.1.
    expect_near_rgba(t, 117, 157, {254, 240, 128, 255}, 2);
}

TEST(ThumbnailRule, WideImageIsCroppedAtColumnEightyOne) {
    // 1280 × 720 scales to 281 × 158; the window starts at x = 81, source column ~370.8.
    const Thumbnail t = make_thumbnail(gradient(1280, 720));
    ASSERT_EQ(t.width, 118u);
    ASSERT_EQ(t.height, 158u);
    // Column 81 maps to source ≈370.7, so red ≈ 370.7 × 255 / 1279 ≈ 73.9; column 198 maps to
    // ≈903.7, so red ≈ 180.2.
    expect_near_rgba(t, 0, 0, {74, 1, 128, 255}, 2);
    expect_near_rgba(t, 117, 0, {180, 1, 128, 255}, 2);
}

TEST(ThumbnailRule, OrdinaryPosterSizesFollowTheGradientEverywhere) {
    // 138 × 207 and 182 × 268 once tripped a rounding assertion inside the resizer that only debug
    // and sanitizer builds compile in; every pixel must match the source gradient sampled at the
    // pixel's centre in the scaled and cropped image.
    struct Case {
        uint32_t w, h;
        uint32_t w2, h2, crop_y;
    };
    for (const Case c : {Case{138, 207, 118, 177, 9}, Case{182, 268, 118, 174, 8}, Case{300, 450, 118, 177, 9}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Thumbnail t = make_thumbnail(gradient(c.w, c.h));
        ASSERT_EQ(t.width, 118u);
        ASSERT_EQ(t.height, 158u);
        int worst = 0;
        for (uint32_t y = 0; y < 158; ++y)
            for (uint32_t x = 0; x < 118; ++x) {
                // Output pixel x spans source x·w/w2 to (x+1)·w/w2. Its centre, less half a pixel,
                // is the position whose gradient value it should hold.
                const double sx = (x + 0.5) * c.w / c.w2 - 0.5;
                const double sy = (y + c.crop_y + 0.5) * c.h / c.h2 - 0.5;
                // Clamped because centres at the edges map slightly outside 0 to w-1.
                const double red = std::clamp(sx * 255 / (c.w - 1), 0.0, 255.0);
                const double green = std::clamp(sy * 255 / (c.h - 1), 0.0, 255.0);
                const uint8_t* p = pixel(t, x, y);
                worst = std::max({worst, static_cast<int>(std::lround(std::abs(p[0] - red))),
                                  static_cast<int>(std::lround(std::abs(p[1] - green))), std::abs(p[2] - 128),
                                  std::abs(p[3] - 255)});
            }
        EXPECT_LE(worst, 2);
    }
}

TEST(ThumbnailRule, ExtremeAspectRatioNeedsNoHugeBuffer) {
    // Scaled whole, a 1 × 10 000 image would take 118 × 1 180 000 × 4 bytes.
    const Thumbnail t = make_thumbnail(gradient(2, 10000));
    ASSERT_EQ(t.pixels.size(), 118u * 158u * 4u);
    expect_near_rgba(t, 0, 79, {0, 128, 128, 255}, 2);
    // With only two source columns, red runs from 0 on the left to 255 on the right.
    expect_near_rgba(t, 117, 79, {255, 128, 128, 255}, 2);
}

TEST(ThumbnailRule, ReductionAveragesEverySourcePixel) {
    // Alternating black and white columns: a widened tent averages them to grey, while sampling
    // two neighbours would leave stripes or a biased value.
    Thumbnail stripes;
    stripes.width = 1180;
    stripes.height = 1580;
    stripes.pixels.resize(size_t{1180} * 1580 * 4);
    for (size_t i = 0; i < stripes.pixels.size(); i += 4) {
        // (i / 4) is the pixel index and its remainder by 1180 the column, so column parity picks
        // black or white.
        const uint8_t v = ((i / 4) % 1180) % 2 ? 255 : 0;
        stripes.pixels[i] = stripes.pixels[i + 1] = stripes.pixels[i + 2] = v;
        stripes.pixels[i + 3] = 255;
    }
    // 1180 × 1580 is exactly ten times 118 × 158. Each output pixel covers ten source columns,
    // five black and five white, which average to about 128.
    const Thumbnail t = make_thumbnail(stripes);
    // Samples every seventh column, clear of the edges.
    for (uint32_t x = 1; x < 117; x += 7) expect_near_rgba(t, x, 80, {128, 128, 128, 255}, 4);
}

TEST(Decode, FixtureImagesByContent) {
    std::optional<Thumbnail> png = decode_image(test::fixture_bytes("poster_300x450.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 300u);
    EXPECT_EQ(png->height, 450u);
    expect_near_rgba(*png, 0, 0, {0, 0, 128, 255}, 0);  // no alpha in the file: 255
    expect_near_rgba(*png, 299, 449, {255, 255, 128, 255}, 0);

    std::optional<Thumbnail> jpg = decode_image(test::fixture_bytes("poster_600x900.jpg"));
    ASSERT_TRUE(jpg.has_value());
    EXPECT_EQ(jpg->width, 600u);
    EXPECT_EQ(jpg->height, 900u);
    // Lossy formats are checked only at the centre, where the gradient is near mid-grey, with a
    // tolerance of 8.
    expect_near_rgba(*jpg, 300, 450, {128, 128, 128, 255}, 8);

    std::optional<Thumbnail> webp = decode_image(test::fixture_bytes("poster_1280x720.webp"));
    ASSERT_TRUE(webp.has_value());
    EXPECT_EQ(webp->width, 1280u);
    EXPECT_EQ(webp->height, 720u);
    expect_near_rgba(*webp, 640, 360, {128, 128, 128, 255}, 8);
}

uint32_t crc32(const std::string& bytes) {
    // Standard CRC-32, with the reflected polynomial and initial and final inversion, as PNG
    // chunks use.
    uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0 - (c & 1) is all ones when the low bit is set, so the polynomial is XORed in without a
        // branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

void put_be32(std::string& s, size_t at, uint32_t v) {
    // Writes v big-endian over the four bytes at `at`.
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(Decode, UndecodableData) {
    std::string jpeg_bomb = test::fixture_bytes("poster_600x900.jpg");
    // The JPEG baseline start-of-frame marker, followed by length and precision, then height and
    // width as big-endian 16-bit values.
    const size_t sof = jpeg_bomb.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg_bomb[sof + 5] = jpeg_bomb[sof + 7] = static_cast<char>(0xFF);  // 65 280+ on each side
    std::string png_bomb = test::fixture_bytes("poster_300x450.png");
    put_be32(png_bomb, 16, 10000);  // 10 000 × 10 000: each side allowed, 100 million pixels not
    put_be32(png_bomb, 20, 10000);
    // The IHDR CRC covers the chunk type and its 13 data bytes (offsets 12 to 28) and is stored at
    // 29. Recomputing it makes the file fail on its size, not on a checksum.
    put_be32(png_bomb, 29, crc32(png_bomb.substr(12, 17)));
    std::string truncated = test::fixture_bytes("poster_300x450.png");
    truncated.resize(truncated.size() / 2);
    // Alongside foreign data, a well-formed 2 × 3 THM3 blob is included: the cache format is not
    // something decode_image accepts.
    const std::string not_images[] = {
        "",
        "<!DOCTYPE html><html>404</html>",
        std::string("THM3\x02\x00\x00\x00\x03\x00\x00\x00", 12) + std::string(24, 'x'),
        "GIF89a",
        jpeg_bomb,
        png_bomb,
        truncated,
        test::fixture_bytes("poster_1280x720.webp").substr(0, 40),
    };
    // The first 16 bytes identify the failing case in the message.
    for (const std::string& data : not_images) EXPECT_FALSE(decode_image(data).has_value()) << data.substr(0, 16);
}

}  // namespace
}  // namespace zr
