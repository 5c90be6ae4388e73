// The scenes the interface benchmarks draw: a home screen of nine rows of 24 films whose posters
// all sit in the memory cache of a service without workers, as a few seconds into a session.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cinaro/service.h"
#include "main/app_state.h"

namespace zr::bench {

// A decoded poster with a pattern that differs from pixel to pixel and from poster to poster.
// Posters decoded from JPEG files are opaque (`alpha` 255); below that every poster pixel takes
// the blending path.
inline Thumbnail bench_poster(uint32_t seed, uint8_t alpha = 0xFF) {
    Thumbnail t{std::vector<uint8_t>(118 * 158 * 4), 118, 158};
    uint32_t v = seed * 2654435761u + 1;
    for (size_t i = 0; i < t.pixels.size(); i += 4) {
        v = v * 1664525u + 1013904223u;
        t.pixels[i] = static_cast<uint8_t>(v >> 24);
        t.pixels[i + 1] = static_cast<uint8_t>(v >> 16);
        t.pixels[i + 2] = static_cast<uint8_t>(v >> 8);
        t.pixels[i + 3] = alpha;
    }
    return t;
}

// A service without workers whose memory cache holds a poster for every URL: no poster file is
// read and nothing is queued.
inline std::shared_ptr<CinaroService> warm_service(const std::vector<std::string>& urls, uint8_t alpha = 0xFF) {
    auto service = std::make_shared<CinaroService>();
    service->posters_dir = (std::filesystem::temp_directory_path() / "zr_bench_posters").string();
    for (size_t i = 0; i < urls.size(); ++i) {
        service->thumbnail_cache->entries.emplace(
            urls[i], std::make_shared<const Thumbnail>(bench_poster(static_cast<uint32_t>(i), alpha)));
    }
    return service;
}

// Nine rows of 24 films; the first row selected at its first card, so that two rows of cards show.
// The poster URLs are appended to `urls`.
inline AppState home_scene(std::vector<std::string>& urls) {
    AppState app;
    for (int r = 0; r < 9; ++r) {
        HomeRow row;
        row.id = "row" + std::to_string(r);
        row.title = "PHIM BỘ ĐẶC SẮC";
        for (int k = 0; k < 24; ++k) {
            Movie m;
            m.id = std::to_string(r) + "-" + std::to_string(k);
            m.title = "Một bộ phim có tên khá dài " + m.id;
            m.thumbnail = "https://img.example/" + m.id + ".jpg";
            m.year = 2024;
            m.quality = "FHD";
            m.time = "Tập 12/24";
            urls.push_back(m.thumbnail);
            row.items.emplace_back(m);
        }
        app.rows.push_back(std::move(row));
    }
    app.row_columns.assign(app.rows.size(), 0);
    app.status.clear();
    return app;
}

}  // namespace zr::bench
