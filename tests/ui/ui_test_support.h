// Pixel probes for the drawing tests of the interface: a screen-sized in-memory frame with its
// drawing context, and checks that a text was drawn at a given place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cinaro/service.h"
#include "framebuffer/framebuffer.h"
#include "graphics/drawing_fixture.h"
#include "graphics/graphics.h"
#include "support/test_support.h"
#include "ui/layout.h"

namespace zr::test {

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

// A catalogue service without poster workers, its poster files in a temporary folder: queued
// jobs stay queued, so a test can see which posters a frame asked for.
struct QuietService {
    TempDir dir;
    std::shared_ptr<CinaroService> service = std::make_shared<CinaroService>();

    QuietService() {
        service->posters_dir = dir.path();
        service->base_url = "http://127.0.0.1:9";
    }

    bool pending(const std::string& url) const {
        std::lock_guard lock(service->pending_urls->mutex);
        return service->pending_urls->urls.count(url) != 0;
    }
    // URLs of the queued jobs, front first.
    std::vector<std::string> queued() const {
        std::lock_guard lock(service->queue->mutex);
        std::vector<std::string> urls;
        for (const PosterJob& job : service->queue->jobs) urls.push_back(job.url);
        return urls;
    }
    bool cached(const std::string& url) const {
        std::lock_guard lock(service->thumbnail_cache->mutex);
        return service->thumbnail_cache->entries.count(url) != 0;
    }
    void cache(const std::string& url, const Thumbnail& t) {
        std::lock_guard lock(service->thumbnail_cache->mutex);
        service->thumbnail_cache->entries.insert_or_assign(url, std::make_shared<const Thumbnail>(t));
    }
};

// A poster of one colour (R, G, B, opaque).
inline Thumbnail solid_thumbnail(uint32_t rgb, uint32_t w = 118, uint32_t h = 158) {
    Thumbnail t{std::vector<uint8_t>(size_t{w} * h * 4), w, h};
    for (size_t i = 0; i < t.pixels.size(); i += 4) {
        t.pixels[i] = static_cast<uint8_t>(rgb >> 16);
        t.pixels[i + 1] = static_cast<uint8_t>(rgb >> 8);
        t.pixels[i + 2] = static_cast<uint8_t>(rgb);
        t.pixels[i + 3] = 0xFF;
    }
    return t;
}

// What a shared poster reference points to, so that it compares with a plain thumbnail.
inline std::optional<Thumbnail> contents(const SharedThumbnail& t) {
    if (!t) return std::nullopt;
    return *t;
}

}  // namespace zr::test
