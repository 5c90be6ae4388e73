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

// A decoded poster: opaque like every thumbnail made from a JPEG, with a pattern that differs
// from pixel to pixel and from poster to poster.
zr::Thumbnail opaque_poster(uint32_t seed) {
    zr::Thumbnail t{std::vector<uint8_t>(118 * 158 * 4), 118, 158};
    uint32_t v = seed * 2654435761u + 1;
    for (size_t i = 0; i < t.pixels.size(); i += 4) {
        v = v * 1664525u + 1013904223u;
        t.pixels[i] = static_cast<uint8_t>(v >> 24);
        t.pixels[i + 1] = static_cast<uint8_t>(v >> 16);
        t.pixels[i + 2] = static_cast<uint8_t>(v >> 8);
        t.pixels[i + 3] = 0xFF;
    }
    return t;
}

// A service without workers whose memory cache holds every poster, as a few seconds into a session.
std::shared_ptr<zr::CinaroService> warm_service(const std::vector<std::string>& urls) {
    auto service = std::make_shared<zr::CinaroService>();
    service->thumbnail_cache = std::make_shared<zr::ThumbnailCache>();
    service->category_cache = std::make_shared<zr::CategoryCache>();
    service->pending_urls = std::make_shared<zr::PendingUrls>();
    service->failed_at = std::make_shared<zr::FailureTimes>();
    service->paused = std::make_shared<std::atomic<bool>>(false);
    service->queue = std::make_shared<zr::PosterQueue>();
    service->posters_dir = (std::filesystem::temp_directory_path() / "zr_frame_bench_posters").string();
    for (size_t i = 0; i < urls.size(); ++i) {
        service->thumbnail_cache->entries.emplace(
            urls[i], std::make_shared<const zr::Thumbnail>(opaque_poster(static_cast<uint32_t>(i))));
    }
    return service;
}

// Nine rows of 24 films; the first row selected at its first card, so that two rows of cards show.
zr::AppState home_state(std::vector<std::string>& urls) {
    zr::AppState app;
    for (int r = 0; r < 9; ++r) {
        zr::HomeRow row;
        row.id = "row" + std::to_string(r);
        row.title = "PHIM BỘ ĐẶC SẮC";
        for (int k = 0; k < 24; ++k) {
            zr::Movie m;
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
    const zr::AppState home = home_state(urls);
    const auto service = warm_service(urls);
    std::printf("medians of %d iterations; floor = clear + present, frame = render + present\n", iterations);
    measure(1280, 720, iterations, *service, home);
    measure(1024, 768, iterations, *service, home);
    return 0;
}
