// What one interface frame costs next to the least any frame can cost: a clear of the back buffer
// plus one copy into a mapping of the same size (the floor). Both are measured in the same run at
// the two console screen sizes, for the home screen (two rows of opaque poster cards) and for the
// detail page drawn over those rows, and the ratio frame / floor is printed.
//
//   zr_frame_bench                    # 300 timed iterations of each, medians and ratios
//   zr_frame_bench --iterations 1     # one of each, e.g. under callgrind:
//   valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=/tmp/cg.%p zr_frame_bench --iterations 1
//
// Under valgrind only the measured calls are counted: collection is switched on around each one and
// the counts are written out after it as a dump named after the case ("home 1280x720 frame", ...),
// so `grep -H -e desc -e totals /tmp/cg.*` lists the instructions of each case. callgrind_annotate
// names the functions of the first dump only; `--only "detail 1024x768"` counts that case alone.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZR_CALLGRIND 1
#endif

#include "bench_scenes.h"
#include "cinaro/service.h"
#include "framebuffer/framebuffer.h"
#include "graphics/graphics.h"
#include "main/app_state.h"
#include "ui/render.h"

namespace {

bool under_valgrind() {
#ifdef ZR_CALLGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

// The case to count alone (`--only`); empty for all.
std::string only_case;

// Runs `work` once with callgrind counting, then writes the count out under `label`.
template <typename F>
void counted(const std::string& label, F&& work) {
    if (!only_case.empty() && label.rfind(only_case, 0) != 0) return work();
#ifdef ZR_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
    work();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label.c_str());
#else
    (void)label;
    work();
#endif
}

zr::MovieDetail sample_detail() {
    zr::MovieDetail d;
    d.title = "Một bộ phim có tên khá dài";
    d.description = "<p>Một câu chuyện về những người bạn đi tìm lại quê hương.</p><br>Phần hai của loạt phim.";
    for (uint32_t i = 1; i <= 40; ++i) d.episodes.push_back({i, std::to_string(i), "https://v.example/" + std::to_string(i), "Vietsub #1"});
    return d;
}

template <typename F>
double median_ms(int iterations, F&& work) {
    std::vector<double> ms;
    for (int i = 0; i < iterations; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

void measure(int w, int h, int iterations, const zr::CinaroService& service, const zr::AppState& home) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(static_cast<size_t>(w), static_cast<size_t>(h));
    // An anonymous shared mapping stands in for the device memory; the framebuffer owns it from
    // here on and unmaps it when it goes.
    const size_t len = fb.width * fb.height * 4;
    void* map = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "mmap failed\n");
        return;
    }
    fb.mapping = static_cast<uint8_t*>(map);
    fb.mapping_len = len;
    zr::Graphics g = zr::Graphics::create(fb);
    zr::AppState detail = home;
    detail.screen = zr::Screen::Detail;
    detail.detail = sample_detail();

    const auto floor = [&] {
        zr::fill_rect(fb, 0, 0, w, h, 0xFF0E0E12);
        fb.present();
    };
    const auto frame = [&](const zr::AppState& app) {
        zr::render(g, app, service);
        fb.present();
    };
    // Warm-up: glyph cache, page faults of the buffers and the mapping.
    for (int i = 0; i < 3; ++i) {
        frame(home);
        frame(detail);
        floor();
    }
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (under_valgrind()) {
        counted("floor " + size, floor);
        counted("home " + size + " frame", [&] { frame(home); });
        counted("detail " + size + " frame", [&] { frame(detail); });
        std::printf("%s: counted one floor, one home frame and one detail frame\n", size.c_str());
        return;
    }
    const double floor_ms = median_ms(iterations, floor);
    const double home_ms = median_ms(iterations, [&] { frame(home); });
    const double detail_ms = median_ms(iterations, [&] { frame(detail); });
    std::printf("%-9s floor %7.3f ms | home %7.3f ms = %5.2fx | detail %7.3f ms = %5.2fx\n", size.c_str(), floor_ms,
                home_ms, home_ms / floor_ms, detail_ms, detail_ms / floor_ms);
}

}  // namespace

int main(int argc, char** argv) {
    int iterations = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--iterations") == 0) iterations = std::max(std::atoi(argv[i + 1]), 1);
        if (std::strcmp(argv[i], "--only") == 0) only_case = argv[i + 1];
    }
    std::vector<std::string> urls;
    const zr::AppState home = zr::bench::home_scene(urls);
    const auto service = zr::bench::warm_service(urls);
    std::printf("medians of %d iterations; floor = clear + present, frame = render + present\n", iterations);
    measure(1280, 720, iterations, *service, home);
    measure(1024, 768, iterations, *service, home);
    return 0;
}
