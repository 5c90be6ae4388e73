// Pixel probes for the drawing tests of the interface: a screen-sized in-memory frame with its
// drawing context, and checks that a text was drawn at a given place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "framebuffer/framebuffer.h"
#include "graphics/graphics.h"
#include "ui/layout.h"

namespace zr::test {

struct Canvas {
    Framebuffer fb;
    Graphics g;

    Canvas(int w, int h)
        : fb(Framebuffer::in_memory(static_cast<size_t>(w), static_cast<size_t>(h))), g(Graphics::create(fb)) {}

    int w() const { return static_cast<int>(fb.width); }
    int h() const { return static_cast<int>(fb.height); }
    uint32_t at(int x, int y) const { return fb.pixels[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)]; }
};

inline uint32_t blend(uint32_t under, uint32_t over, uint32_t alpha) {
    auto mix = [&](int shift) {
        const uint32_t s = (over >> shift) & 0xFF;
        const uint32_t d = (under >> shift) & 0xFF;
        return ((s * alpha + d * (255 - alpha)) / 255) << shift;
    };
    return 0xFF000000 | mix(16) | mix(8) | mix(0);
}

// True when every fully covered pixel of `text`, drawn alone at (x, baseline) in `color`, has that
// colour in `screen` too. A text drawn elsewhere, in another colour or size, or a different text
// fails this; at least one such pixel must exist.
inline ::testing::AssertionResult text_at(const Canvas& screen, std::string_view text, int x, int baseline,
                                          uint32_t color, float size) {
    Framebuffer ref = Framebuffer::in_memory(screen.fb.width, screen.fb.height);
    Graphics rg = Graphics::create(ref);
    fill_rect(ref, 0, 0, screen.w(), screen.h(), color == 0xFF000000 ? 0xFFFFFFFF : 0xFF000000);
    draw_text(rg, text, x, baseline, color, size);
    size_t covered = 0;
    for (size_t i = 0; i < ref.pixels.size(); ++i) {
        if (ref.pixels[i] != color) continue;
        ++covered;
        if (screen.fb.pixels[i] != color) {
            return ::testing::AssertionFailure() << "\"" << text << "\" not at (" << x << ", " << baseline
                                                 << "): pixel (" << i % ref.width << ", " << i / ref.width
                                                 << ") is " << std::hex << screen.fb.pixels[i];
        }
    }
    if (covered == 0) return ::testing::AssertionFailure() << "\"" << text << "\" has no fully covered pixel";
    return ::testing::AssertionSuccess();
}

}  // namespace zr::test
