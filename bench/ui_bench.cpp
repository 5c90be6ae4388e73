#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "cinaro/service.h"
#include "framebuffer/framebuffer.h"
#include "graphics/graphics.h"
#include "main/app_state.h"
#include "ui/render.h"

namespace {

// One whole frame of the home screen at 1280 × 720: header with pill, the selected row and the
// one below it with five visible cards each (posters, badges, shade, titles), the footer. The
// argument is the posters' alpha: 255 as decoded posters are, 128 for translucent ones.
void BM_RenderHomeScreen(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    zr::Graphics g = zr::Graphics::create(fb);
    std::vector<std::string> urls;
    const zr::AppState app = zr::bench::home_scene(urls);
    auto service = zr::bench::warm_service(urls, static_cast<uint8_t>(state.range(0)));
    for (auto _ : state) {
        zr::render(g, app, *service);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
}
BENCHMARK(BM_RenderHomeScreen)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
