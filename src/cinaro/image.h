// Poster images: decoding JPEG, PNG and WebP data (the format recognised from the first bytes,
// never from a name) into 8-bit RGBA, and the thumbnail rule that scales an image to fill
// 118 × 158 with a triangle filter and crops the centre.
//
//   std::optional<Thumbnail> img = decode_image(body);        // any size
//   if (img) Thumbnail t = make_thumbnail(*img);              // always 118 × 158
//
// Images that state more than 16 384 pixels on a side or 50 million pixels in all are refused
// before anything is allocated for them. Pure functions: any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zr {

inline constexpr uint32_t kThumbWidth = 118;
inline constexpr uint32_t kThumbHeight = 158;

// An RGBA8 image: rows from the top, pixels from the left, four bytes R, G, B, A each, rows packed.
// A poster thumbnail made from image data is always 118 × 158; one read from a THM3 file has the
// size the file states.
struct Thumbnail {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const Thumbnail&) const = default;
};

// Decodes JPEG, PNG or WebP data; nothing for any other data, a damaged image or one too large.
std::optional<Thumbnail> decode_image(std::string_view data);

// The size an image of w × h is scaled to before the crop (each side rounded, at least 1).
struct ScaledSize {
    uint32_t width;
    uint32_t height;
};
ScaledSize thumbnail_scale(uint32_t w, uint32_t h);

// The thumbnail rule: scale to fill 118 × 158, then crop the centre window. `image` must not be
// empty.
Thumbnail make_thumbnail(const Thumbnail& image);

}  // namespace zr
