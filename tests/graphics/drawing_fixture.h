// What the drawing tests share: an in-memory frame with its drawing context, random RGBA images, a
// back buffer painted with a pattern of its own, and a comparison that names the first pixel that
// differs.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics.h"

namespace zr::test {

// An in-memory back buffer of w × h pixels with its drawing context.
struct Canvas {
    Framebuffer fb;
    Graphics g;

    Canvas(int w, int h)
        : fb(Framebuffer::in_memory(static_cast<size_t>(w), static_cast<size_t>(h))), g(Graphics::create(fb)) {}

    int w() const { return static_cast<int>(fb.width); }
    int h() const { return static_cast<int>(fb.height); }
    uint32_t at(int x, int y) const { return fb.pixels[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)]; }
};

struct Image {
    std::vector<uint8_t> rgba;
    uint32_t width;
    uint32_t height;
    ImageView view() const { return {rgba, width, height}; }
};

enum class Alpha { Opaque, Mixed };

// Random colours; `Mixed` gives transparent, opaque and in-between pixels.
inline Image random_image(uint32_t w, uint32_t h, Alpha alpha, uint32_t seed) {
    std::mt19937 rng(seed);
    Image img{std::vector<uint8_t>(size_t{w} * h * 4), w, h};
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) img.rgba[i + k] = static_cast<uint8_t>(rng());
        const uint32_t pick = rng() % 4;
        img.rgba[i + 3] = alpha == Alpha::Opaque ? 255 : pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(rng());
    }
    return img;
}

// A back buffer with a pattern of its own, so that a pixel that is blended or left alone shows.
inline void paint(Framebuffer& fb) {
    for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
}

// The first differing pixel, or success.
inline ::testing::AssertionResult same_pixels(const Framebuffer& want, const Framebuffer& got) {
    for (size_t i = 0; i < want.pixels.size(); ++i) {
        if (want.pixels[i] != got.pixels[i]) {
            return ::testing::AssertionFailure() << "pixel (" << i % want.width << ", " << i / want.width << ") is "
                                                 << std::hex << got.pixels[i] << ", want " << want.pixels[i];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zr::test
