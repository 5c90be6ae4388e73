/*
 * Registers Google Benchmark cases for the work done on backend data: parsing a 500-entry movie
 * list with the typed reader and, for comparison, into an nlohmann value tree; decoding three
 * poster fixtures by content and reducing each to a thumbnail; and loading a saved thumbnail file
 * back from disk. Each case prepares its input once, before the timed loop, so only the parse,
 * decode or load is measured. The parse cases report throughput from the byte length of the list
 * text.
 */
#include <unistd.h>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "cinaro/image.h"
#include "cinaro/poster.h"
#include "cinaro/records.h"
#include "common/text.h"

namespace {

// A 500-entry home list in the backend's shape: object form with every field and one key that
// names no field.
std::string movie_list_text() {
    std::string text = "[";
    for (int i = 0; i < 500; ++i) {
        // Every entry after the first is preceded by ",\n", so the array stays valid JSON: i = 0
        // adds only its object, i = 1 adds ",\n{...}".
        if (i) text += ",\n";
        const std::string n = std::to_string(i);
        text += R"({"id":"movie-)" + n + R"(","title":"Phim số )" + n + R"( — Tập đặc biệt","slug":"phim-so-)" + n +
                R"(","thumbnail":"https://img.example.com/uploads/movies/poster-)" + n +
                R"(.webp","backdrop":"https://img.example.com/uploads/movies/backdrop-)" + n +
                R"(.jpg","year":2024,"quality":"FHD","time":"120 phút","category":"movies","views":{"total":12345,"tags":["a","b"]}})";
    }
    return text + "]";
}

void BM_ParseMovieList500(benchmark::State& state) {
    const std::string text = movie_list_text();
    for (auto _ : state) {
        auto r = zr::parse_movie_list(text);
        benchmark::DoNotOptimize(r);
    }
    // Bytes processed are iterations times the text length, so the report shows parsing throughput
    // rather than only time per parse.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMovieList500);

// The generic value tree that the typed reader avoids building.
void BM_ParseMovieList500IntoDom(benchmark::State& state) {
    const std::string text = movie_list_text();
    for (auto _ : state) {
        // Passing no callback and false for allow_exceptions makes a malformed text yield a
        // discarded value instead of throwing, so the loop never unwinds.
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMovieList500IntoDom);

// The test fixtures, found next to this source file.
std::string fixture(const char* name) {
    const std::string here = __FILE__;
    // rfind cuts the compile-time path at its last "/bench/" segment to get the source root; a
    // path without that segment makes substr keep the whole path.
    const std::string root = here.substr(0, here.rfind("/bench/"));
    // An unreadable fixture becomes an empty body, which then surfaces through the decode check
    // below.
    return zr::read_file(root + "/tests/fixtures/cinaro/" + name).value_or("");
}

// What download_poster does with a body: decode by content, then the thumbnail rule.
void decode_and_thumbnail(benchmark::State& state, const char* name) {
    const std::string body = fixture(name);
    for (auto _ : state) {
        std::optional<zr::Thumbnail> image = zr::decode_image(body);
        if (!image) {
            state.SkipWithError("fixture did not decode");
            // Returning leaves the timed loop at once, so a fixture that does not decode is
            // reported once rather than timed.
            return;
        }
        zr::Thumbnail t = zr::make_thumbnail(*image);
        benchmark::DoNotOptimize(t);
    }
}
void BM_PosterJpeg600x900(benchmark::State& state) { decode_and_thumbnail(state, "poster_600x900.jpg"); }
void BM_PosterWebp1280x720(benchmark::State& state) { decode_and_thumbnail(state, "poster_1280x720.webp"); }
void BM_PosterPng300x450(benchmark::State& state) { decode_and_thumbnail(state, "poster_300x450.png"); }
BENCHMARK(BM_PosterJpeg600x900);
BENCHMARK(BM_PosterWebp1280x720);
BENCHMARK(BM_PosterPng300x450);

void BM_LoadThm3File(benchmark::State& state) {
    char tmpl[] = "/tmp/zr-bench-XXXXXX";
    // mkdtemp rewrites the XXXXXX of the writable array in place with a unique directory name.
    const std::string dir = ::mkdtemp(tmpl);
    const std::string path = dir + "/poster.bin";
    // The thumbnail is written once before timing, so each iteration only reads and decodes the
    // file.
    zr::save_thumbnail(path, zr::Thumbnail{std::vector<uint8_t>(118 * 158 * 4, 7), 118, 158});
    for (auto _ : state) {
        auto t = zr::load_poster_file(path);
        benchmark::DoNotOptimize(t);
    }
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
}
BENCHMARK(BM_LoadThm3File);

}  // namespace
