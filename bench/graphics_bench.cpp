#include <cstdint>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "framebuffer/framebuffer.h"
#include "graphics/graphics.h"

namespace {

// The Home screen's footer help line, drawn at size 13 on every Home frame.
constexpr std::string_view kHomeHelp =
    "[A] CHI TIẾT & CHỌN TẬP    [X] TÌM KIẾM    [Y] CẬP NHẬT    [L1/R1] ĐỔI HÀNG    [B] THOÁT";

void BM_DrawTextHomeHelp(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    zr::Graphics g = zr::Graphics::create(fb);
    for (auto _ : state) {
        zr::draw_text(g, kHomeHelp, 24, 703, 0xFF888888, 13.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTextHomeHelp);

// The same with an empty glyph cache each time: every glyph is rasterised afresh.
void BM_DrawTextHomeHelpColdCache(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    for (auto _ : state) {
        zr::Graphics g = zr::Graphics::create(fb);
        zr::draw_text(g, kHomeHelp, 24, 703, 0xFF888888, 13.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTextHomeHelpColdCache);

void BM_MeasureTextHomeHelp(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1, 1);
    const zr::Graphics g = zr::Graphics::create(fb);
    for (auto _ : state) benchmark::DoNotOptimize(zr::measure_text(g, kHomeHelp, 13.0f));
}
BENCHMARK(BM_MeasureTextHomeHelp);

// A 118 × 158 poster thumbnail enlarged into a 236 × 316 card with corners of radius 8.
void BM_DrawImageRoundedCard(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    std::vector<uint8_t> rgba(118 * 158 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 7);  // opaque, like decoded posters
    const zr::ImageView img{rgba, 118, 158};
    for (auto _ : state) {
        zr::draw_image_rounded(fb, img, 100, 200, 236, 316, 8);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawImageRoundedCard);

// The shade at the foot of one card: 96 rows of blended pixels across its 236 columns.
void BM_CardShade(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    for (auto _ : state) {
        for (int row = 0; row < 96; ++row) {
            const auto alpha = static_cast<uint8_t>(row * 2);
            for (int col = 0; col < 236; ++col) zr::blend_pixel(fb, 100 + col, 420 + row, 0xFF000000, alpha);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CardShade);

void BM_FillRectFullScreen(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    for (auto _ : state) {
        zr::fill_rect(fb, 0, 0, 1280, 720, 0xFF0F0F0F);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1280 * 720 * 4);
}
BENCHMARK(BM_FillRectFullScreen);

}  // namespace
