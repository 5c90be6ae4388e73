// Drawing into the back buffer: solid, outlined and rounded rectangles, single and blended pixels,
// RGBA images scaled to cover a rounded card, and text in the embedded TrueType font.
//
//   Graphics g = Graphics::create(fb);
//   fill_rect(fb, 0, 0, 1280, 64, 0xFF202020);
//   draw_text(g, "Xin chào", 24, 40, 0xFFFFFFFF, 20.0f);    // y is the baseline
//   int w = measure_text(g, "Xin chào", 20.0f);              // the pen advance of draw_text
//
// Nothing here fails: every operation clips to the back buffer pixel by pixel, and nothing here
// presents a frame. Colours are 0xAARRGGBB; text sizes are the font's em square in pixels.
//
// Main thread only: the back buffer has no lock, and a Graphics keeps a glyph cache and a cache of
// scaled images, neither of which is shared between threads or locked. The scaled-image cache may
// hold references to shared images that other threads also hold; it only reads them. A Graphics
// refers to its Framebuffer and must be gone before it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "framebuffer/framebuffer.h"

namespace zr {

// One character's glyph at one size: offsets of the bitmap's left edge from the pen and of its
// bottom edge above the baseline, the bitmap itself (row-major, top row first, 0 to 255
// coverage) and the horizontal advance.
struct Glyph {
    int left = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
    float advance = 0.0f;
    std::vector<uint8_t> coverage;
};

// The parsed embedded font with its glyph cache (defined in graphics.cpp).
struct Font;
struct FontDeleter {
    void operator()(Font* font) const;
};

// Images already scaled to the size they are drawn at (defined in graphics.cpp).
struct ScaledImages;
struct ScaledImagesDeleter {
    void operator()(ScaledImages* images) const;
};

struct Graphics {
    std::unique_ptr<Font, FontDeleter> font;
    Framebuffer& framebuffer;
    // Made on the first cached image draw; touched by the main thread only, like everything here.
    std::unique_ptr<ScaledImages, ScaledImagesDeleter> scaled_images = nullptr;
    // Draw images and blends pixel by pixel with the plain rules instead of the fast paths. The
    // pixels are the same either way; tests draw both and compare them.
    bool straightforward = false;

    // Parses the embedded font; an unparsable font ends the program ("Failed to load embedded font").
    static Graphics create(Framebuffer& fb);
};

// The glyph of `ch` (the font's missing-glyph shape when it lacks one) rasterised at `size`.
// Rasterised glyphs are kept, so a repeated call returns the same bitmap without drawing it again;
// `cached` false skips the cache (the drawing is identical either way).
const Glyph& glyph_at(const Graphics& g, char32_t ch, float size, bool cached = true);

// True when the font has a glyph of its own for `ch`.
bool has_glyph(const Graphics& g, char32_t ch);

// Sum of the characters' advances at `size`, each truncated toward zero.
int measure_text(const Graphics& g, std::string_view text, float size);

// Draws `text` with its baseline at `y`, the pen starting at `x`.
void draw_text(Graphics& g, std::string_view text, int x, int y, uint32_t color, float size);

// Draws `text` word-wrapped to `max_width` in at most `max_lines` lines, 1.25 × size apart. A word
// wider than `max_width` gets a line of its own and is not broken.
void draw_text_wrapped(Graphics& g, std::string_view text, int x, int y, int max_width, uint32_t max_lines,
                       uint32_t color, float size);

// Stores `color` as it is (alpha byte included) into every pixel of the rectangle.
void fill_rect(Framebuffer& fb, int x, int y, int w, int h, uint32_t color);

// Four bands of `thickness` along the edges of the rectangle.
void draw_rect_outline(Framebuffer& fb, int x, int y, int w, int h, int thickness, uint32_t color);

// A filled rectangle with quarter-circle corners of `radius` (at most half of either side).
void fill_rounded_rect(Framebuffer& fb, int x, int y, int w, int h, int radius, uint32_t color);

void set_pixel(Framebuffer& fb, int x, int y, uint32_t color);

// Mixes `color` over the stored pixel at `alpha`: 0 leaves it, 255 stores the colour as it is,
// anything between mixes red, green and blue and makes the pixel opaque.
void blend_pixel(Framebuffer& fb, int x, int y, uint32_t color, uint8_t alpha);

// `blend_pixel` on every pixel of the rectangle, with one colour and one alpha.
void blend_rect(Framebuffer& fb, int x, int y, int w, int h, uint32_t color, uint8_t alpha);

// An RGBA8 image (4 bytes a pixel, R G B A, row-major).
struct ImageView {
    std::span<const uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Scales `image` to cover the rectangle, centred and cropped, blending it in with its own alpha;
// pixels outside the rounded corners of `radius` are left alone.
// This is the exact rule, sampling every target pixel afresh.
void draw_image_rounded(Framebuffer& fb, ImageView image, int x, int y, int w, int h, int radius);

// The same pixels as the Framebuffer form, but the scaled image is kept in `g` and, while the same
// image is drawn at the same size, each draw only copies its rows inside the rounded corners
// (opaque images) or blends its kept samples (images with transparent pixels). `image` lies inside
// what `owner` keeps alive, and its bytes never change while any reference to `owner` exists (an
// immutable poster from the thumbnail cache). Such an image is known again by `owner` and the
// address of its bytes alone, without a copy or a compare; the cache holds a reference to `owner`
// while it keeps the scaled image, so no other image can take that address meanwhile. Another
// object with the same content is another image. A null `owner` draws by the exact rule and keeps
// nothing. The cache holds at most kScaledImageBytes (a 118 × 158 poster on a 236 × 316 card takes
// 298 KB) and forgets every image that was not drawn between two calls of `release_unused_images`.
// Main thread only (the cache has no lock).
void draw_image_rounded(Graphics& g, const std::shared_ptr<const void>& owner, ImageView image, int x, int y, int w,
                        int h, int radius);
inline constexpr size_t kScaledImageBytes = size_t{8} << 20;

// Ends a frame for the scaled-image cache: drops every image that no draw used since the last call.
void release_unused_images(Graphics& g);

// Number of scaled images kept and their bytes (for tests).
size_t scaled_image_count(const Graphics& g);
size_t scaled_image_bytes(const Graphics& g);

}  // namespace zr
