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
#include "graphics/pixel_lanes.h"

namespace zr {

// The glyph cache grows with every new (glyph, size) pair; the interface uses a handful of sizes
// and a few hundred characters, so this bound is only reached by unusual text, and then the cache
// simply starts over.
constexpr size_t kMaxCachedGlyphs = 4096;

// A cached glyph with its coverage again in rows padded with zeros to a multiple of four bytes, so
// that text is drawn four pixels at a time without a ragged end on every row.
struct CachedGlyph {
    Glyph glyph;
    int stride = 0;
    std::vector<uint8_t> rows;
};

// Characters below this have their glyph index kept in a table: Latin with its Vietnamese letters
// (up to U+1EF9) covers nearly all text; rarer characters ask the font each time.
constexpr char32_t kIndexedChars = 0x2000;

struct Font {
    stbtt_fontinfo info;
    std::unordered_map<uint64_t, CachedGlyph> cache;
    Glyph scratch;                     // the glyph returned when the cache is bypassed
    std::vector<int32_t> glyph_index;  // by character below kIndexedChars; -1 until asked
};

void FontDeleter::operator()(Font* font) const { delete font; }

Graphics Graphics::create(Framebuffer& fb) {
    auto font = std::unique_ptr<Font, FontDeleter>(new Font{});
    const std::span<const unsigned char> data = embedded_font();
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0 || stbtt_InitFont(&font->info, data.data(), offset) == 0) {
        fatal("Failed to load embedded font: the TrueType data could not be parsed");
    }
    font->glyph_index.assign(kIndexedChars, -1);
    return Graphics{std::move(font), fb};
}

namespace {

// The next character of `text`; a malformed byte reads as U+FFFD, so that every byte is consumed.
char32_t next_char(std::string_view text, size_t& pos) { return decode_utf8(text, pos).value_or(0xFFFD); }

// The font's glyph for `ch`, 0 when it has none.
int glyph_index(Font& font, char32_t ch) {
    if (ch >= kIndexedChars) return stbtt_FindGlyphIndex(&font.info, static_cast<int>(ch));
    int32_t& slot = font.glyph_index[ch];
    if (slot < 0) slot = stbtt_FindGlyphIndex(&font.info, static_cast<int>(ch));
    return slot;
}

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

// Positions inside the drawing code are 64-bit: a coordinate plus a size, or a pen moved along a
// text, can pass the 32-bit range of the arguments, and what lies there is simply off the screen.
bool inside(const Framebuffer& fb, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < static_cast<int64_t>(fb.width) && y < static_cast<int64_t>(fb.height);
}

// The pixel at (x, y), which must be inside.
uint32_t& pixel_at(Framebuffer& fb, int64_t x, int64_t y) {
    return fb.pixels[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)];
}

// `color` mixed over `dst` at alpha 1 to 254: each of red, green and blue becomes
// (s·a + d·(255 − a)) / 255, the alpha byte 0xFF.
inline uint32_t mixed(uint32_t dst, uint32_t color, uint32_t a) {
    auto mix = [&](int shift) {
        const uint32_t s = (color >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        return ((s * a + d * (255 - a)) / 255) << shift;
    };
    return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

// The pixel range of a rectangle inside the back buffer; empty when it is outside. 64-bit sums, so
// that a far-off rectangle cannot wrap around into the buffer.
struct Clip {
    int64_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Clip clip(const Framebuffer& fb, int64_t x, int64_t y, int64_t w, int64_t h) {
    return {std::max<int64_t>(x, 0), std::max<int64_t>(y, 0), std::min(static_cast<int64_t>(fb.width), x + w),
            std::min(static_cast<int64_t>(fb.height), y + h)};
}

// `fill_rect` of a rectangle given in 64 bits, where the shapes built from it compute their parts.
void fill_area(Framebuffer& fb, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color) {
    const Clip c = clip(fb, x, y, w, h);
    if (c.empty()) return;
    for (int64_t row = c.y0; row < c.y1; ++row) {
        uint32_t* start = fb.pixels.data() + static_cast<size_t>(row) * fb.width;
        std::fill(start + c.x0, start + c.x1, color);
    }
}

}  // namespace

namespace {

const CachedGlyph& cached_glyph(Font& font, char32_t ch, float size) {
    const int glyph = glyph_index(font, ch);
    uint32_t size_bits = 0;
    std::memcpy(&size_bits, &size, sizeof size_bits);
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(glyph)) << 32) | size_bits;
    if (auto it = font.cache.find(key); it != font.cache.end()) return it->second;
    if (font.cache.size() >= kMaxCachedGlyphs) font.cache.clear();
    CachedGlyph& slot = font.cache[key];
    rasterise(font, glyph, size, slot.glyph);
    const Glyph& gl = slot.glyph;
    slot.stride = (gl.width + 3) & ~3;
    slot.rows.assign(static_cast<size_t>(slot.stride) * static_cast<size_t>(gl.height), 0);
    for (int r = 0; r < gl.height; ++r) {
        std::memcpy(slot.rows.data() + static_cast<size_t>(r) * static_cast<size_t>(slot.stride),
                    gl.coverage.data() + static_cast<size_t>(r) * static_cast<size_t>(gl.width),
                    static_cast<size_t>(gl.width));
    }
    return slot;
}

}  // namespace

const Glyph& glyph_at(const Graphics& g, char32_t ch, float size, bool cached) {
    Font& font = *g.font;
    if (!cached) {
        rasterise(font, glyph_index(font, ch), size, font.scratch);
        return font.scratch;
    }
    return cached_glyph(font, ch, size).glyph;
}

bool has_glyph(const Graphics& g, char32_t ch) { return glyph_index(*g.font, ch) != 0; }

int measure_text(const Graphics& g, std::string_view text, float size) {
    int width = 0;
    for (size_t pos = 0; pos < text.size();) {
        const int glyph = glyph_index(*g.font, next_char(text, pos));
        width += static_cast<int>(glyph_advance(*g.font, glyph, size));
    }
    return width;
}

namespace {

// `color` over four pixels `d` at the four coverage bytes of `q` (first pixel in the low byte), by
// the rule of `blend_pixel`: coverage 0 leaves the pixel as it is, 255 stores the colour as it is,
// anything between mixes as in `blend_rect`, with each pixel's own alpha in its lanes.
struct QuadBlend {
    U16x8 src_br;  // blue and red of the colour in each pixel's lanes
    U16x8 src_ga;  // green, and 0 for alpha (the mix's alpha byte is replaced by 0xFF)
    U32x4 color;

    explicit QuadBlend(uint32_t c) {
        const auto b = static_cast<uint16_t>(c & 0xFF);
        const auto r = static_cast<uint16_t>((c >> 16) & 0xFF);
        const auto gr = static_cast<uint16_t>((c >> 8) & 0xFF);
        src_br = U16x8{b, r, b, r, b, r, b, r};
        src_ga = U16x8{gr, 0, gr, 0, gr, 0, gr, 0};
        color = U32x4{c, c, c, c};
    }

    U32x4 operator()(U32x4 d, uint32_t q) const {
        // The four coverage bytes spread to 16-bit lanes, each twice: a0 a0 a1 a1 a2 a2 a3 a3.
        uint64_t x = q;
        x = (x | x << 16) & 0x0000FFFF0000FFFFull;
        x = (x | x << 8) & 0x00FF00FF00FF00FFull;
        typedef uint64_t U64x2 __attribute__((vector_size(16)));
        const U16x8 a = __builtin_shuffle((U16x8)(U64x2{x, 0}), U16x8{0, 0, 1, 1, 2, 2, 3, 3});
        const U16x8 keep = 255 - a;
        const U16x8 br = (U16x8)(d & 0x00FF00FFu);
        const U16x8 ga = (U16x8)((d >> 8) & 0x00FF00FFu);
        const U32x4 mix = (U32x4)((src_br * a + br * keep) / 255) | ((U32x4)((src_ga * a + ga * keep) / 255) << 8) |
                          0xFF000000u;
        const U32x4 none = (U32x4)((U32x4)a == 0u);
        const U32x4 full = (U32x4)((U32x4)a == 0x00FF00FFu);
        return (d & none) | (color & full) | (mix & ~(none | full));
    }
};

// `blend_pixel` at a 64-bit position.
void blend_at(Framebuffer& fb, int64_t x, int64_t y, uint32_t color, uint8_t alpha) {
    if (alpha == 0 || !inside(fb, x, y)) return;
    uint32_t& dst = pixel_at(fb, x, y);
    dst = alpha == 255 ? color : mixed(dst, color, alpha);
}

// One glyph with its bitmap's top left corner at (left, top): clipped to the back buffer once, then
// row by row four pixels at a time, skipping empty quads and storing full ones. A quad may run past
// the glyph's width into the zero padding of its row, never past the edge of the screen. Pixels are
// reached from the start of their screen row by their column, which is never negative.
void draw_glyph(Framebuffer& fb, const CachedGlyph& cg, int64_t left, int64_t top, const QuadBlend& blend,
                uint32_t color) {
    const Glyph& gl = cg.glyph;
    const int64_t w = static_cast<int64_t>(fb.width);
    const int64_t r0 = std::max<int64_t>(0, -top);
    const int64_t r1 = std::min<int64_t>(gl.height, static_cast<int64_t>(fb.height) - top);
    const int64_t c0 = std::max<int64_t>(0, -left);
    const int64_t c1 = std::min<int64_t>(gl.width, w - left);
    const int64_t quads_end = std::min<int64_t>(cg.stride, w - left);
    if (r0 >= r1 || c0 >= c1) return;
    for (int64_t r = r0; r < r1; ++r) {
        const uint8_t* cov = cg.rows.data() + r * cg.stride;
        uint32_t* row = fb.pixels.data() + static_cast<size_t>(top + r) * fb.width;
        int64_t c = c0;
        for (; c < c1 && c + 4 <= quads_end; c += 4) {
            uint32_t q = 0;
            std::memcpy(&q, cov + c, sizeof q);
            if (q == 0) continue;
            uint32_t* dst = row + (left + c);
            if (q == 0xFFFFFFFFu) {
                std::fill_n(dst, 4, color);
                continue;
            }
            store4(dst, blend(load4(dst), q));
        }
        for (; c < c1; ++c) {
            const uint32_t a = cov[c];
            uint32_t& dst = row[left + c];
            if (a != 0) dst = a == 255 ? color : mixed(dst, color, a);
        }
    }
}

// `draw_text` with the pen and the baseline in 64 bits: the pen may move past the 32-bit range.
void draw_text_at(Graphics& g, std::string_view text, int64_t x, int64_t y, uint32_t color, float size) {
    Framebuffer& fb = g.framebuffer;
    int64_t pen = x;
    if (g.straightforward) {
        // The rule as it reads: every covered pixel of every glyph through blend_pixel.
        for (size_t pos = 0; pos < text.size();) {
            const Glyph& glyph = glyph_at(g, next_char(text, pos), size);
            const int64_t top = y - glyph.bottom - glyph.height;
            for (int r = 0; r < glyph.height; ++r) {
                const uint8_t* row = glyph.coverage.data() + static_cast<size_t>(r) * static_cast<size_t>(glyph.width);
                for (int c = 0; c < glyph.width; ++c) {
                    if (row[c] != 0) blend_at(fb, pen + glyph.left + c, top + r, color, row[c]);
                }
            }
            pen += static_cast<int>(glyph.advance);
        }
        return;
    }
    const QuadBlend blend(color);
    for (size_t pos = 0; pos < text.size();) {
        const CachedGlyph& cg = cached_glyph(*g.font, next_char(text, pos), size);
        draw_glyph(fb, cg, pen + cg.glyph.left, y - cg.glyph.bottom - cg.glyph.height, blend, color);
        pen += static_cast<int>(cg.glyph.advance);
    }
}

}  // namespace

void draw_text(Graphics& g, std::string_view text, int x, int y, uint32_t color, float size) {
    draw_text_at(g, text, x, y, color, size);
}

void draw_text_wrapped(Graphics& g, std::string_view text, int x, int y, int max_width, uint32_t max_lines,
                       uint32_t color, float size) {
    if (max_lines == 0) return;
    const int line_height = static_cast<int>(size * 1.25f);
    std::string line;
    int64_t line_width = 0;  // measure_text of `line`
    const int blank_width = measure_text(g, " ", size);
    uint32_t drawn = 0;
    int64_t pen_y = y;
    for (std::string_view word : split_words(text)) {
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // A text measures the sum of its characters' widths, so the candidate's width is the
        // line's, the blank's and the word's; the straightforward form measures it whole.
        const int word_width = measure_text(g, word, size);
        const int64_t width = g.straightforward ? measure_text(g, candidate, size)
                              : line.empty()    ? word_width
                                                : line_width + blank_width + word_width;
        if (width <= max_width) {
            line = std::move(candidate);
            line_width = width;
            continue;
        }
        if (!line.empty()) {
            draw_text_at(g, line, x, pen_y, color, size);
            line = std::string(word);
            line_width = word_width;
        } else {
            draw_text_at(g, word, x, pen_y, color, size);
        }
        if (++drawn >= max_lines) return;
        pen_y += line_height;
    }
    if (!line.empty() && drawn < max_lines) draw_text_at(g, line, x, pen_y, color, size);
}

void set_pixel(Framebuffer& fb, int x, int y, uint32_t color) {
    if (inside(fb, x, y)) pixel_at(fb, x, y) = color;
}

void blend_pixel(Framebuffer& fb, int x, int y, uint32_t color, uint8_t alpha) { blend_at(fb, x, y, color, alpha); }

void fill_rect(Framebuffer& fb, int x, int y, int w, int h, uint32_t color) { fill_area(fb, x, y, w, h, color); }

void blend_rect(Framebuffer& fb, int x, int y, int w, int h, uint32_t color, uint8_t alpha) {
    if (alpha == 0) return;
    if (alpha == 255) return fill_rect(fb, x, y, w, h, color);  // stored as it is, like blend_pixel
    const Clip c = clip(fb, x, y, w, h);
    if (c.empty()) return;
    // The mix of `mixed`, lane by lane: (s·a + d·(255 − a)) / 255 is at most 255 · 255, so it fits
    // a 16-bit lane, and the division is the same exact integer division. The alpha lane's value
    // is replaced by 0xFF.
    const uint16_t a = alpha;
    const uint16_t ia = 255 - alpha;
    const auto s = [&](int shift) { return static_cast<uint16_t>(((color >> shift) & 0xFF) * a); };
    const U16x8 keep = {ia, ia, ia, ia, ia, ia, ia, ia};
    const U16x8 add_br = {s(0), s(16), s(0), s(16), s(0), s(16), s(0), s(16)};
    const U16x8 add_ga = {s(8), 0, s(8), 0, s(8), 0, s(8), 0};
    const U16x8 d255 = {255, 255, 255, 255, 255, 255, 255, 255};
    for (int64_t row = c.y0; row < c.y1; ++row) {
        uint32_t* p = fb.pixels.data() + static_cast<size_t>(row) * fb.width + c.x0;
        const int64_t n = c.x1 - c.x0;
        int64_t k = 0;
        for (; k + 4 <= n; k += 4) {
            const U32x4 v = load4(p + k);
            const auto br = (U16x8)(v & 0x00FF00FFu);
            const auto ga = (U16x8)((v >> 8) & 0x00FF00FFu);
            const U16x8 br2 = (add_br + br * keep) / d255;
            const U16x8 ga2 = (add_ga + ga * keep) / d255;
            store4(p + k, (U32x4)(br2) | ((U32x4)(ga2) << 8) | 0xFF000000u);
        }
        for (; k < n; ++k) p[k] = mixed(p[k], color, alpha);
    }
}

void draw_rect_outline(Framebuffer& fb, int x, int y, int w, int h, int thickness, uint32_t color) {
    const int64_t t = thickness;
    fill_area(fb, x, y, w, t, color);
    fill_area(fb, x, int64_t{y} + h - t, w, t, color);
    fill_area(fb, x, y, t, h, color);
    fill_area(fb, int64_t{x} + w - t, y, t, h, color);
}

namespace {

// The steps i of 0 … r − 1 for which `origin` + `step` · i (step 1 or −1) lies in 0 … n − 1.
std::pair<int64_t, int64_t> steps_on_screen(int64_t origin, int step, int64_t r, int64_t n) {
    if (step > 0) return {std::max<int64_t>(0, -origin), std::min(r, n - origin)};
    return {std::max<int64_t>(0, origin - n + 1), std::min(r, origin + 1)};
}

// The pixels (cx + sx · k, cy + sy · i) of one corner for every i and k of 0 … r − 1 with
// (r − k)² + (r − i)² ≤ r². Only the steps that land on the screen are visited: the rule's other
// pixels would be clipped, and a radius of a billion must not take a billion squared steps.
void fill_corner(Framebuffer& fb, int64_t cx, int sx, int64_t cy, int sy, int64_t r, uint32_t color) {
    const auto [i0, i1] = steps_on_screen(cy, sy, r, static_cast<int64_t>(fb.height));
    const auto [k0, k1] = steps_on_screen(cx, sx, r, static_cast<int64_t>(fb.width));
    for (int64_t i = i0; i < i1; ++i) {
        for (int64_t k = k0; k < k1; ++k) {
            if ((r - k) * (r - k) + (r - i) * (r - i) <= r * r) pixel_at(fb, cx + sx * k, cy + sy * i) = color;
        }
    }
}

}  // namespace

void fill_rounded_rect(Framebuffer& fb, int x, int y, int w, int h, int radius, uint32_t color) {
    const int64_t r = std::min({radius, w / 2, h / 2});
    fill_area(fb, x + r, y, w - 2 * r, h, color);
    fill_area(fb, x, y + r, r, h - 2 * r, color);
    fill_area(fb, int64_t{x} + w - r, y + r, r, h - 2 * r, color);
    if (r < 1) return;
    // The four mirrored corner pixels (x + k, y + i), (x + w − 1 − k, y + i), (x + k, y + h − 1 − i)
    // and (x + w − 1 − k, y + h − 1 − i), one corner at a time: they all take the same colour.
    const int64_t right = int64_t{x} + w - 1;
    const int64_t bottom = int64_t{y} + h - 1;
    fill_corner(fb, x, 1, y, 1, r, color);
    fill_corner(fb, right, -1, y, 1, r, color);
    fill_corner(fb, x, 1, bottom, -1, r, color);
    fill_corner(fb, right, -1, bottom, -1, r, color);
}

namespace {

// Distance of target column (or row) `i` of a side of length `n` past the centre of its corner
// circle, or -1 when `i` lies between the corners. In 64 bits, with any radius: at most r when
// there is a corner, so two of them squared and added stay within range.
int64_t corner_offset(int64_t i, int64_t n, int64_t r) {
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

// How an image covers a w × h rectangle: the taps of the target columns i0 … i1 − 1 and rows
// j0 … j1 − 1, and whether it samples the nearest pixel (not enlarged) or bilinearly.
struct Cover {
    ImageView image;
    int i0, j0;
    bool nearest_only;
    std::vector<Tap> cols, rows;
};

Cover cover(ImageView image, int w, int h, int i0, int i1, int j0, int j1) {
    const float iw = static_cast<float>(image.width);
    const float ih = static_cast<float>(image.height);
    const float scale = std::min(iw / static_cast<float>(w), ih / static_cast<float>(h));
    const float ox = (iw - static_cast<float>(w) * scale) * 0.5f;
    const float oy = (ih - static_cast<float>(h) * scale) * 0.5f;
    const bool nearest_only = scale >= 0.99f;  // not enlarged: take the nearest source pixel
    return {image, i0, j0, nearest_only, axis_taps(i0, i1, ox, scale, image.width, nearest_only),
            axis_taps(j0, j1, oy, scale, image.height, nearest_only)};
}

// The sample of target pixel (i, j): colour 0xFF000000 | RGB and alpha.
std::pair<uint32_t, uint8_t> sample(const Cover& c, int i, int j) {
    const size_t row_bytes = static_cast<size_t>(c.image.width) * 4;
    const Tap& ty = c.rows[static_cast<size_t>(j - c.j0)];
    const Tap& tx = c.cols[static_cast<size_t>(i - c.i0)];
    const uint8_t* row0 = c.image.rgba.data() + ty.p0 * row_bytes;
    if (c.nearest_only) {
        const uint8_t* p = row0 + tx.p0 * 4;
        return {0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], p[3]};
    }
    const uint8_t* row1 = c.image.rgba.data() + ty.p1 * row_bytes;
    return mix4(row0 + tx.p0 * 4, row0 + tx.p1 * 4, row1 + tx.p0 * 4, row1 + tx.p1 * 4, tx.t, ty.t);
}

// True when target pixel (i, j) of a w × h rectangle lies outside its corners of radius r.
bool outside_corner(int i, int j, int w, int h, int r) {
    const int64_t dx = corner_offset(i, w, r);
    const int64_t dy = corner_offset(j, h, r);
    return dx >= 0 && dy >= 0 && dx * dx + dy * dy > int64_t{r} * r;
}

// The target rows and columns of a w × h rectangle at (x, y) that lie inside the back buffer, each
// range within 0 … w (or h) and empty when nothing is inside.
struct Visible {
    int i0, i1, j0, j1;
    bool empty() const { return i0 >= i1 || j0 >= j1; }
};

Visible visible(const Framebuffer& fb, int x, int y, int w, int h) {
    const auto within = [](int64_t v, int n) { return static_cast<int>(std::clamp<int64_t>(v, 0, n)); };
    return {within(-int64_t{x}, w), within(static_cast<int64_t>(fb.width) - x, w), within(-int64_t{y}, h),
            within(static_cast<int64_t>(fb.height) - y, h)};
}

}  // namespace

void draw_image_rounded(Framebuffer& fb, ImageView image, int x, int y, int w, int h, int radius) {
    if (image.width == 0 || image.height == 0 || w <= 0 || h <= 0) return;
    const Visible v = visible(fb, x, y, w, h);  // only target pixels inside the back buffer
    if (v.empty()) return;
    const Cover c = cover(image, w, h, v.i0, v.i1, v.j0, v.j1);
    for (int j = v.j0; j < v.j1; ++j) {
        for (int i = v.i0; i < v.i1; ++i) {
            if (outside_corner(i, j, w, h, radius)) continue;
            const auto [color, alpha] = sample(c, i, j);
            blend_at(fb, int64_t{x} + i, int64_t{y} + j, color, alpha);
        }
    }
}

// The scaled-image cache --------------------------------------------------------------------------

// One image scaled to a w × h rectangle by the rule above: every target pixel's sample, stored as
// 0xAARRGGBB with the sample's alpha as AA (so an opaque sample is exactly the pixel it writes).
// It is known again by its owner and the address of its bytes, which the kept owner holds in place.
struct ScaledImage {
    std::shared_ptr<const void> owner;
    const uint8_t* source_data = nullptr;
    size_t source_size = 0;
    uint32_t source_width = 0;
    uint32_t source_height = 0;
    int w = 0;
    int h = 0;
    std::vector<uint32_t> samples;  // w × h, row-major
    bool opaque = false;            // every sample has alpha 255
    uint64_t drawn_in = 0;          // the frame that last drew it

    // The image's own bytes are not counted: its owner keeps them anyway.
    size_t bytes() const { return samples.size() * sizeof(uint32_t); }
};

struct ScaledImages {
    std::vector<ScaledImage> entries;
    size_t bytes = 0;
    uint64_t frame = 0;
};

void ScaledImagesDeleter::operator()(ScaledImages* images) const { delete images; }

namespace {

// In 64 bits whatever the size of size_t: w × h × 4 of two positive ints stays below 2^64, and only a
// size within the budget is ever allocated.
uint64_t sample_bytes(int w, int h) { return static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * sizeof(uint32_t); }

ScaledImage scale_image(ImageView image, int w, int h) {
    ScaledImage s;
    s.source_size = image.rgba.size();
    s.source_width = image.width;
    s.source_height = image.height;
    s.w = w;
    s.h = h;
    s.opaque = true;
    s.samples.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const Cover c = cover(image, w, h, 0, w, 0, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const auto [color, alpha] = sample(c, i, j);
            s.samples[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] =
                uint32_t{alpha} << 24 | (color & 0xFFFFFF);
            s.opaque = s.opaque && alpha == 255;
        }
    }
    return s;
}

bool same_shape(const ScaledImage& s, ImageView image, int w, int h) {
    return s.w == w && s.h == h && s.source_width == image.width && s.source_height == image.height &&
           s.source_size == image.rgba.size();
}

// Makes room for `need` more bytes by dropping the least recently drawn images; images of this
// very frame stay. False when they would not fit.
bool make_room(ScaledImages& cache, uint64_t need) {
    if (need > kScaledImageBytes) return false;
    while (cache.bytes + need > kScaledImageBytes) {
        auto oldest = std::min_element(cache.entries.begin(), cache.entries.end(),
                                       [](const ScaledImage& a, const ScaledImage& b) { return a.drawn_in < b.drawn_in; });
        if (oldest == cache.entries.end() || oldest->drawn_in == cache.frame) return false;
        cache.bytes -= oldest->bytes();
        cache.entries.erase(oldest);
    }
    return true;
}

const ScaledImage* keep(ScaledImages& cache, ScaledImage s) {
    s.drawn_in = cache.frame;
    cache.bytes += s.bytes();
    cache.entries.push_back(std::move(s));
    return &cache.entries.back();
}

// The kept scaling of `image`, which `owner` keeps unchanged, to w × h, made now when there is none
// and it fits the budget; nullptr when it does not fit. The entry holds on to `owner`, so neither
// its address nor that of the bytes can be taken by another image while the entry exists.
const ScaledImage* kept_scaled(ScaledImages& cache, const std::shared_ptr<const void>& owner, ImageView image,
                                 int w, int h) {
    for (ScaledImage& s : cache.entries) {
        if (s.owner == owner && s.source_data == image.rgba.data() && same_shape(s, image, w, h)) {
            s.drawn_in = cache.frame;
            return &s;
        }
    }
    if (!make_room(cache, sample_bytes(w, h))) return nullptr;
    ScaledImage s = scale_image(image, w, h);
    s.owner = owner;
    s.source_data = image.rgba.data();
    return keep(cache, std::move(s));
}

// Columns lo … hi − 1 of target row j inside the rounded corners. Along a row the corner distance
// falls towards the middle and rises again, so the columns inside form one run.
std::pair<int, int> inside_run(int j, int w, int h, int radius) {
    if (corner_offset(j, h, radius) < 0) return {0, w};
    int lo = 0;
    int hi = w;
    while (lo < hi && outside_corner(lo, j, w, h, radius)) ++lo;
    while (hi > lo && outside_corner(hi - 1, j, w, h, radius)) --hi;
    return {lo, hi};
}

// The kept samples of `s` at (x, y): columns lo … hi − 1 of each visible row, reached from the
// start of the screen row by their screen column, so no pointer ever lies outside the back buffer.
void draw_scaled(Framebuffer& fb, const ScaledImage& s, int x, int y, int radius) {
    const Visible v = visible(fb, x, y, s.w, s.h);
    for (int j = v.j0; j < v.j1; ++j) {
        auto [lo, hi] = inside_run(j, s.w, s.h, radius);
        lo = std::max(lo, v.i0);
        hi = std::min(hi, v.i1);
        if (lo >= hi) continue;
        const size_t n = static_cast<size_t>(hi - lo);
        const uint32_t* src = s.samples.data() + static_cast<size_t>(j) * static_cast<size_t>(s.w) + static_cast<size_t>(lo);
        uint32_t* dst = &pixel_at(fb, int64_t{x} + lo, int64_t{y} + j);
        if (s.opaque) {
            std::memcpy(dst, src, n * sizeof(uint32_t));
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint32_t alpha = src[i] >> 24;
            if (alpha == 255) {
                dst[i] = src[i];
            } else if (alpha != 0) {
                dst[i] = mixed(dst[i], 0xFF000000u | src[i], alpha);
            }
        }
    }
}

}  // namespace

void draw_image_rounded(Graphics& g, const std::shared_ptr<const void>& owner, ImageView image, int x, int y, int w,
                        int h, int radius) {
    Framebuffer& fb = g.framebuffer;
    if (!owner || g.straightforward || image.width == 0 || image.height == 0 || w <= 0 || h <= 0) {
        return draw_image_rounded(fb, image, x, y, w, h, radius);
    }
    if (!g.scaled_images) g.scaled_images.reset(new ScaledImages{});
    if (const ScaledImage* s = kept_scaled(*g.scaled_images, owner, image, w, h)) {
        return draw_scaled(fb, *s, x, y, radius);
    }
    draw_image_rounded(fb, image, x, y, w, h, radius);
}

void release_unused_images(Graphics& g) {
    if (!g.scaled_images) return;
    ScaledImages& cache = *g.scaled_images;
    std::erase_if(cache.entries, [&](const ScaledImage& s) {
        if (s.drawn_in == cache.frame) return false;
        cache.bytes -= s.bytes();
        return true;
    });
    ++cache.frame;
}

size_t scaled_image_count(const Graphics& g) { return g.scaled_images ? g.scaled_images->entries.size() : 0; }
size_t scaled_image_bytes(const Graphics& g) { return g.scaled_images ? g.scaled_images->bytes : 0; }

}  // namespace zr
