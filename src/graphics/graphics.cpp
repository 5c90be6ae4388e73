#include "graphics/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include "common/log.h"
#include "common/text.h"
#include "graphics/font_data.h"

namespace zr {

// The glyph cache grows with every new (glyph, size) pair; the interface uses a handful of sizes
// and a few hundred characters, so this bound is only reached by unusual text, and then the cache
// simply starts over.
constexpr size_t kMaxCachedGlyphs = 4096;

struct Font {
    stbtt_fontinfo info;
    std::unordered_map<uint64_t, Glyph> cache;
    Glyph scratch;  // the glyph returned when the cache is bypassed
};

void FontDeleter::operator()(Font* font) const { delete font; }

Graphics Graphics::create(Framebuffer& fb) {
    auto font = std::unique_ptr<Font, FontDeleter>(new Font{});
    const std::span<const unsigned char> data = embedded_font();
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0 || stbtt_InitFont(&font->info, data.data(), offset) == 0) {
        fatal("Failed to load embedded font: the TrueType data could not be parsed");
    }
    return Graphics{std::move(font), fb};
}

namespace {

// The next character of `text`; a malformed byte reads as U+FFFD, so that every byte is consumed.
char32_t next_char(std::string_view text, size_t& pos) { return decode_utf8(text, pos).value_or(0xFFFD); }

float font_scale(const Font& font, float size) { return stbtt_ScaleForMappingEmToPixels(&font.info, size); }

float glyph_advance(const Font& font, int glyph, float size) {
    int advance = 0;
    int lsb = 0;
    stbtt_GetGlyphHMetrics(&font.info, glyph, &advance, &lsb);
    return static_cast<float>(advance) * font_scale(font, size);
}

void rasterise(const Font& font, int glyph, float size, Glyph& out) {
    const float scale = font_scale(font, size);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    // The box is in bitmap coordinates, y growing downwards: its bottom edge lies -y1 above the
    // baseline.
    out.left = x0;
    out.bottom = -y1;
    out.width = std::max(x1 - x0, 0);
    out.height = std::max(y1 - y0, 0);
    out.advance = glyph_advance(font, glyph, size);
    out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    if (!out.coverage.empty()) {
        stbtt_MakeGlyphBitmap(&font.info, out.coverage.data(), out.width, out.height, out.width, scale, scale, glyph);
    }
}

// Unicode White_Space, the separators of words in wrapped text.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = std::string_view::npos;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t at = pos;
        const bool space = is_white_space(next_char(text, pos));
        if (space && start != std::string_view::npos) {
            words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

bool inside(const Framebuffer& fb, int x, int y) {
    return x >= 0 && y >= 0 && static_cast<size_t>(x) < fb.width && static_cast<size_t>(y) < fb.height;
}

}  // namespace

const Glyph& glyph_at(const Graphics& g, char32_t ch, float size, bool cached) {
    Font& font = *g.font;
    const int glyph = stbtt_FindGlyphIndex(&font.info, static_cast<int>(ch));
    if (!cached) {
        rasterise(font, glyph, size, font.scratch);
        return font.scratch;
    }
    uint32_t size_bits = 0;
    std::memcpy(&size_bits, &size, sizeof size_bits);
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(glyph)) << 32) | size_bits;
    if (auto it = font.cache.find(key); it != font.cache.end()) return it->second;
    if (font.cache.size() >= kMaxCachedGlyphs) font.cache.clear();
    Glyph& slot = font.cache[key];
    rasterise(font, glyph, size, slot);
    return slot;
}

bool has_glyph(const Graphics& g, char32_t ch) { return stbtt_FindGlyphIndex(&g.font->info, static_cast<int>(ch)) != 0; }

int measure_text(const Graphics& g, std::string_view text, float size) {
    int width = 0;
    for (size_t pos = 0; pos < text.size();) {
        const int glyph = stbtt_FindGlyphIndex(&g.font->info, static_cast<int>(next_char(text, pos)));
        width += static_cast<int>(glyph_advance(*g.font, glyph, size));
    }
    return width;
}

void draw_text(Graphics& g, std::string_view text, int x, int y, uint32_t color, float size) {
    Framebuffer& fb = g.framebuffer;
    int pen = x;
    for (size_t pos = 0; pos < text.size();) {
        const Glyph& glyph = glyph_at(g, next_char(text, pos), size);
        const int top = y - glyph.bottom - glyph.height;
        for (int r = 0; r < glyph.height; ++r) {
            const uint8_t* row = glyph.coverage.data() + static_cast<size_t>(r) * static_cast<size_t>(glyph.width);
            for (int c = 0; c < glyph.width; ++c) {
                if (row[c] != 0) blend_pixel(fb, pen + glyph.left + c, top + r, color, row[c]);
            }
        }
        pen += static_cast<int>(glyph.advance);
    }
}

void draw_text_wrapped(Graphics& g, std::string_view text, int x, int y, int max_width, uint32_t max_lines,
                       uint32_t color, float size) {
    if (max_lines == 0) return;
    const int line_height = static_cast<int>(size * 1.25f);
    std::string line;
    uint32_t drawn = 0;
    int pen_y = y;
    for (std::string_view word : split_words(text)) {
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (measure_text(g, candidate, size) <= max_width) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) {
            draw_text(g, line, x, pen_y, color, size);
            line = std::string(word);
        } else {
            draw_text(g, word, x, pen_y, color, size);
        }
        if (++drawn >= max_lines) return;
        pen_y += line_height;
    }
    if (!line.empty() && drawn < max_lines) draw_text(g, line, x, pen_y, color, size);
}

void set_pixel(Framebuffer& fb, int x, int y, uint32_t color) {
    if (inside(fb, x, y)) fb.pixels[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)] = color;
}

void blend_pixel(Framebuffer& fb, int x, int y, uint32_t color, uint8_t alpha) {
    if (alpha == 0 || !inside(fb, x, y)) return;
    uint32_t& dst = fb.pixels[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)];
    if (alpha == 255) {
        dst = color;
        return;
    }
    const uint32_t a = alpha;
    auto mix = [&](int shift) {
        const uint32_t s = (color >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        return ((s * a + d * (255 - a)) / 255) << shift;
    };
    dst = 0xFF000000u | mix(16) | mix(8) | mix(0);
}

void fill_rect(Framebuffer& fb, int x, int y, int w, int h, uint32_t color) {
    // 64-bit sums, so that a far-off rectangle cannot wrap around into the buffer.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(fb.width), int64_t{x} + w);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(fb.height), int64_t{y} + h);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t row = y0; row < y1; ++row) {
        uint32_t* start = fb.pixels.data() + static_cast<size_t>(row) * fb.width;
        std::fill(start + x0, start + x1, color);
    }
}

void draw_rect_outline(Framebuffer& fb, int x, int y, int w, int h, int thickness, uint32_t color) {
    fill_rect(fb, x, y, w, thickness, color);
    fill_rect(fb, x, y + h - thickness, w, thickness, color);
    fill_rect(fb, x, y, thickness, h, color);
    fill_rect(fb, x + w - thickness, y, thickness, h, color);
}

void fill_rounded_rect(Framebuffer& fb, int x, int y, int w, int h, int radius, uint32_t color) {
    const int r = std::min({radius, w / 2, h / 2});
    fill_rect(fb, x + r, y, w - 2 * r, h, color);
    fill_rect(fb, x, y + r, r, h - 2 * r, color);
    fill_rect(fb, x + w - r, y + r, r, h - 2 * r, color);
    if (r < 1) return;
    for (int i = 0; i < r; ++i) {
        for (int k = 0; k < r; ++k) {
            if ((r - k) * (r - k) + (r - i) * (r - i) > r * r) continue;
            set_pixel(fb, x + k, y + i, color);
            set_pixel(fb, x + w - 1 - k, y + i, color);
            set_pixel(fb, x + k, y + h - 1 - i, color);
            set_pixel(fb, x + w - 1 - k, y + h - 1 - i, color);
        }
    }
}

namespace {

// Distance of target column (or row) `i` of a side of length `n` past the centre of its corner
// circle, or -1 when `i` lies between the corners.
int corner_offset(int i, int n, int r) {
    if (i < r) return r - i;
    if (i >= n - r) return i - (n - 1 - r);
    return -1;
}

// Source coordinate of a target pixel for nearest sampling: floored, negative counted as 0,
// capped at the last pixel.
uint32_t nearest(float f, uint32_t n) {
    const float v = std::floor(f);
    if (!(v > 0.0f)) return 0;
    return v >= static_cast<float>(n - 1) ? n - 1 : static_cast<uint32_t>(v);
}

// Where one target column (or row) samples the image: the source pixel, its next neighbour and
// the weight of that neighbour (unused when sampling the nearest pixel).
struct Tap {
    uint32_t p0;
    uint32_t p1;
    float t;
};

// The taps of target positions first … last − 1 along an axis of `n` source pixels. Computing them
// once per column and row keeps the per-pixel work to the mix itself, with the same arithmetic.
std::vector<Tap> axis_taps(int first, int last, float origin, float scale, uint32_t n, bool nearest_only) {
    std::vector<Tap> taps;
    taps.reserve(static_cast<size_t>(std::max(last - first, 0)));
    for (int i = first; i < last; ++i) {
        const float f = origin + static_cast<float>(i) * scale;
        if (nearest_only) {
            taps.push_back({nearest(f, n), 0, 0.0f});
            continue;
        }
        const float c = std::max(f, 0.0f);
        const uint32_t p0 = nearest(c, n);
        taps.push_back({p0, std::min(p0 + 1, n - 1), c - static_cast<float>(p0)});
    }
    return taps;
}

uint32_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    return std::min(static_cast<uint32_t>(v), 255u);
}

// The bilinear mix of four RGBA pixels, as colour 0xFF000000 | RGB and the alpha of the mix.
std::pair<uint32_t, uint8_t> mix4(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                                  float tx, float ty) {
    const float w00 = (1.0f - tx) * (1.0f - ty);
    const float w10 = tx * (1.0f - ty);
    const float w01 = (1.0f - tx) * ty;
    const float w11 = tx * ty;
    uint32_t c[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = to_byte(static_cast<float>(p00[k]) * w00 + static_cast<float>(p10[k]) * w10 +
                       static_cast<float>(p01[k]) * w01 + static_cast<float>(p11[k]) * w11);
    }
    return {0xFF000000u | c[0] << 16 | c[1] << 8 | c[2], static_cast<uint8_t>(c[3])};
}

}  // namespace

void draw_image_rounded(Framebuffer& fb, ImageView image, int x, int y, int w, int h, int radius) {
    if (image.width == 0 || image.height == 0 || w <= 0 || h <= 0) return;
    const float iw = static_cast<float>(image.width);
    const float ih = static_cast<float>(image.height);
    const float scale = std::min(iw / static_cast<float>(w), ih / static_cast<float>(h));
    const float ox = (iw - static_cast<float>(w) * scale) * 0.5f;
    const float oy = (ih - static_cast<float>(h) * scale) * 0.5f;
    const bool nearest_only = scale >= 0.99f;  // not enlarged: take the nearest source pixel
    // Only target pixels inside the back buffer are visited.
    const int j0 = static_cast<int>(std::max<int64_t>(0, -int64_t{y}));
    const int j1 = static_cast<int>(std::min<int64_t>(h, static_cast<int64_t>(fb.height) - y));
    const int i0 = static_cast<int>(std::max<int64_t>(0, -int64_t{x}));
    const int i1 = static_cast<int>(std::min<int64_t>(w, static_cast<int64_t>(fb.width) - x));
    const std::vector<Tap> cols = axis_taps(i0, i1, ox, scale, image.width, nearest_only);
    const std::vector<Tap> rows = axis_taps(j0, j1, oy, scale, image.height, nearest_only);
    const int64_t r2 = int64_t{radius} * radius;
    const size_t row_bytes = static_cast<size_t>(image.width) * 4;
    for (int j = j0; j < j1; ++j) {
        const Tap& ty = rows[static_cast<size_t>(j - j0)];
        const uint8_t* row0 = image.rgba.data() + ty.p0 * row_bytes;
        const uint8_t* row1 = image.rgba.data() + ty.p1 * row_bytes;
        const int dy = corner_offset(j, h, radius);
        for (int i = i0; i < i1; ++i) {
            const int dx = corner_offset(i, w, radius);
            if (dx >= 0 && dy >= 0 && int64_t{dx} * dx + int64_t{dy} * dy > r2) continue;
            const Tap& tx = cols[static_cast<size_t>(i - i0)];
            if (nearest_only) {
                const uint8_t* p = row0 + tx.p0 * 4;
                blend_pixel(fb, x + i, y + j, 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], p[3]);
            } else {
                const auto [color, alpha] = mix4(row0 + tx.p0 * 4, row0 + tx.p1 * 4, row1 + tx.p0 * 4,
                                                 row1 + tx.p1 * 4, tx.t, ty.t);
                blend_pixel(fb, x + i, y + j, color, alpha);
            }
        }
    }
}

}  // namespace zr
