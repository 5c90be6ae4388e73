/*
 * Tests the pixel primitives of the graphics module: the mixing arithmetic and alpha-byte rules of
 * blend_pixel, the bounds checks of set_pixel and blend_pixel, clipping in fill_rect, the band
 * layout of draw_rect_outline, and the radius clamp and corner shape of fill_rounded_rect. Each
 * test starts from a small in-memory framebuffer whose pixels all hold the background colour. It
 * then compares single pixels, or an ASCII picture built by picture(), with the expected result.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics.h"

namespace zr {
namespace {

constexpr uint32_t kBg = kBackgroundColor;
// An opaque ink colour, so pixels drawn with it match it exactly and picture() can tell drawn
// pixels from untouched ones.
constexpr uint32_t kInk = 0xFF3366CC;

// Pixels are stored row by row, width entries per row; the size_t cast keeps y times width out of
// int arithmetic.
uint32_t at(const Framebuffer& fb, int x, int y) { return fb.pixels[static_cast<size_t>(y) * fb.width + x]; }

// The buffer as rows of '#' (pixel set to `ink`) and '.' (anything else), for shapes that are
// easier to read as a picture than as coordinates.
std::vector<std::string> picture(const Framebuffer& fb, uint32_t ink) {
    std::vector<std::string> rows;
    for (size_t y = 0; y < fb.height; ++y) {
        std::string row;
        // Only an exact match counts as '#', so a partly blended pixel shows as '.'.
        for (size_t x = 0; x < fb.width; ++x) row += fb.pixels[y * fb.width + x] == ink ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(BlendPixel, MixesWithExactDivisionAndAlphaByteRules) {
    struct Case {
        uint32_t dst, color;
        uint8_t alpha;
        // In the fourth case below, (255·128 + 0·127) / 255 = 128 = 0x80 gives the red byte, and
        // the alpha byte is forced to 0xFF.
        uint32_t want;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 1, 0xFF010101},    // ⌊255/255⌋
        {0xFF000000, 0xFFFFFFFF, 254, 0xFFFEFEFE},  // ⌊254·255/255⌋
        {0xFF000000, 0x80FF0000, 255, 0x80FF0000},  // full alpha stores the colour's own alpha byte
        {0x00000000, 0x00FF0000, 128, 0xFF800000},  // partial alpha always gives an opaque pixel
        {0xFF646464, 0x00C8C8C8, 100, 0xFF8B8B8B},  // (200·100 + 100·155) / 255 = 139.2
        {0x12345678, 0xFFFFFFFF, 0, 0x12345678},    // alpha 0 leaves the pixel alone
    };
    for (const Case& c : cases) {
        Framebuffer fb = Framebuffer::in_memory(1, 1);
        fb.pixels[0] = c.dst;
        blend_pixel(fb, 0, 0, c.color, c.alpha);
        // std::hex stays in effect for the rest of the message, so the alpha is printed in hex
        // too.
        EXPECT_EQ(fb.pixels[0], c.want) << std::hex << c.dst << " " << c.color << " " << int(c.alpha);
    }
}

TEST(SetAndBlendPixel, IgnoreCoordinatesOutsideTheBuffer) {
    Framebuffer fb = Framebuffer::in_memory(4, 3);
    // The INT32_MIN and INT32_MAX pair checks that extreme coordinates are rejected rather than
    // folded into a valid index.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT32_MIN, INT32_MAX}}) {
        set_pixel(fb, x, y, kInk);
        blend_pixel(fb, x, y, kInk, 255);
        blend_pixel(fb, x, y, kInk, 77);
    }
    EXPECT_EQ(fb.pixels, std::vector<uint32_t>(12, kBg));
    set_pixel(fb, 3, 2, 0x01020304);  // stored as is, alpha byte included
    EXPECT_EQ(at(fb, 3, 2), 0x01020304u);
}

TEST(FillRect, ClipsAndIgnoresEmptyRectangles) {
    Framebuffer fb = Framebuffer::in_memory(6, 4);
    // The rectangle spans x -2..1 and y -1..1, which leaves columns 0 and 1 of rows 0 and 1 inside
    // the buffer.
    fill_rect(fb, -2, -1, 4, 3, kInk);              // clipped at the top left
    // Only pixel (5, 3) lies inside the buffer.
    fill_rect(fb, 5, 3, 100, 100, kInk);            // clipped at the bottom right
    fill_rect(fb, 3, 1, 0, 2, kInk);                // empty
    fill_rect(fb, 3, 1, -2, 2, kInk);               // negative
    // Adding x and w here would overflow int; the left edge of the picture stays empty.
    fill_rect(fb, INT32_MAX - 1, 0, INT32_MAX, 4, kInk);  // far away, must not wrap around
    EXPECT_EQ(picture(fb, kInk), (std::vector<std::string>{
                                     "##....",
                                     "##....",
                                     "......",
                                     ".....#",
                                 }));
}

TEST(DrawRectOutline, DrawsFourBandsAndFillsNarrowRectangles) {
    Framebuffer fb = Framebuffer::in_memory(12, 6);
    // With thickness 1, the 5×5 outline keeps a hollow 3×3 interior.
    draw_rect_outline(fb, 0, 0, 5, 5, 1, kInk);
    // The top and bottom bands of thickness 2 cover rows 0–1 and 2–3, so no interior remains and
    // the whole 6×4 block is inked.
    draw_rect_outline(fb, 6, 0, 6, 4, 2, kInk);  // h is twice the thickness: all filled
    EXPECT_EQ(picture(fb, kInk), (std::vector<std::string>{
                                     "#####.######",
                                     "#...#.######",
                                     "#...#.######",
                                     "#...#.######",
                                     "#####.......",
                                     "............",
                                 }));
}

TEST(FillRoundedRect, ClampsTheRadiusAndLeavesTheCornerPixelUnset) {
    Framebuffer fb = Framebuffer::in_memory(12, 6);
    // Only the four corner pixels of the 10×4 rectangle stay unset, while the two middle rows span
    // its full width.
    fill_rounded_rect(fb, 1, 1, 10, 4, 16, kInk);  // radius 16 becomes min(16, 5, 2) = 2
    EXPECT_EQ(picture(fb, kInk), (std::vector<std::string>{
                                     "............",
                                     "...######...",
                                     "..########..",
                                     "..########..",
                                     "...######...",
                                     "............",
                                 }));
}

TEST(FillRoundedRect, RoundsLargerCornersSymmetrically) {
    Framebuffer fb = Framebuffer::in_memory(10, 10);
    // With radius 4, only the two middle columns reach the top and bottom rows, and rows 4 and 5
    // span the full width.
    fill_rounded_rect(fb, 0, 0, 10, 10, 4, kInk);
    EXPECT_EQ(picture(fb, kInk), (std::vector<std::string>{
                                     "....##....",
                                     "..######..",
                                     ".########.",
                                     ".########.",
                                     "##########",
                                     "##########",
                                     ".########.",
                                     ".########.",
                                     "..######..",
                                     "....##....",
                                 }));
}

}  // namespace
}  // namespace zr
