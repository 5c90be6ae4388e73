#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cinaro/service.h"
#include "framebuffer/framebuffer.h"
#include "graphics/graphics.h"
#include "main/app_state.h"
#include "ui/render.h"

namespace {

// A service without poster workers whose memory cache already holds every poster, as after the
// first seconds of a session; no poster file is read and nothing is queued. Posters decoded from
// JPEG files are opaque; `poster_alpha` below 255 makes every poster pixel take the blending path.
std::shared_ptr<zr::CinaroService> warm_service(const std::vector<std::string>& urls, uint8_t poster_alpha) {
    auto service = std::make_shared<zr::CinaroService>();
    service->thumbnail_cache = std::make_shared<zr::ThumbnailCache>();
    service->pending_urls = std::make_shared<zr::PendingUrls>();
    service->failed_at = std::make_shared<zr::FailureTimes>();
    service->paused = std::make_shared<std::atomic<bool>>(false);
    service->queue = std::make_shared<zr::PosterQueue>();
    service->posters_dir = std::filesystem::temp_directory_path() / "zr_ui_bench_posters";
    uint32_t seed = 1;
    for (const std::string& url : urls) {
        zr::Thumbnail poster{std::vector<uint8_t>(118 * 158 * 4), 118, 158};
        for (size_t i = 0; i < poster.pixels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            poster.pixels[i] = i % 4 == 3 ? poster_alpha : static_cast<uint8_t>(seed >> 24);
        }
        service->thumbnail_cache->entries.emplace(url, std::make_shared<const zr::Thumbnail>(std::move(poster)));
    }
    return service;
}

// One whole frame of the home screen at 1280 × 720: header with pill, the selected row and the
// one below it with five visible cards each (posters, badges, shade, titles), the footer. The
// argument is the posters' alpha: 255 as decoded posters are, 128 for translucent ones.
void BM_RenderHomeScreen(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    zr::Graphics g = zr::Graphics::create(fb);
    zr::AppState app;
    std::vector<std::string> urls;
    for (int r = 0; r < 9; ++r) {
        zr::HomeRow row;
        row.title = "PHIM BỘ ĐẶC SẮC";
        for (int k = 0; k < 24; ++k) {
            zr::Movie m;
            m.id = std::to_string(r) + "-" + std::to_string(k);
            m.title = "Một bộ phim có tên khá dài " + m.id;
            m.thumbnail = "https://img.example/" + m.id + ".jpg";
            m.year = 2024;
            m.quality = "FHD";
            urls.push_back(m.thumbnail);
            row.items.emplace_back(m);
        }
        app.rows.push_back(std::move(row));
    }
    app.row_columns.assign(app.rows.size(), 0);
    app.status.clear();
    auto service = warm_service(urls, static_cast<uint8_t>(state.range(0)));
    for (auto _ : state) {
        zr::render(g, app, *service);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
}
BENCHMARK(BM_RenderHomeScreen)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
