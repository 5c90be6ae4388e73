// The real program end to end: its test build, pointed at the loopback server, driven through its
// standard input and its screenshot mode.
#include <gtest/gtest.h>

#include <chrono>

#include "cinaro/cinaro_fixtures.h"
#include "cinaro/history.h"
#include "main/program_fixture.h"
#include "cinaro/image.h"
#include "common/text.h"

namespace zr {
namespace {

using test::CommandOutput;
using test::LocalServer;
using test::TempDir;

// Runs the test program in `dir` in simulator mode against `backend`, with `input` (shell
// commands whose output is the program's standard input) and `args`.
CommandOutput run_program(const TempDir& dir, const std::string& backend, const std::string& input,
                          const std::string& args) {
    return test::run_command("{ cd " + dir.path() + " && { " + input + "; } | env -u TRIMUI_DEVICE TRIMUI_SIMULATOR=1 " +
                             "ZR_TEST_BACKEND_URL=" + backend + " " + test::test_program_command() + " " + args + "; }");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The RGBA pixel at (x, y) of a PNG file as 0xAARRGGBB.
uint32_t png_pixel(const std::string& path, int x, int y) {
    std::optional<Thumbnail> image = decode_image(read_file(path).value_or(""));
    if (!image) return 0;
    const uint8_t* p = &image->pixels[(static_cast<size_t>(y) * image->width + static_cast<size_t>(x)) * 4];
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

constexpr uint32_t kSlotColor = 0xFF1C1C26;
constexpr uint32_t kRed = 0xFFE50914;

TEST(Program, DrivenThroughStandardInput) {
    LocalServer server("../main/home_posters.json");
    TempDir dir;
    // A on the first film, then B back home, then a search for "A", then Menu.
    // Generous pauses: B drops every press queued behind it, so each group must arrive after the last
    // one was handled, also in the sanitizer builds.
    const std::string input = "printf j; sleep 3; printf k; sleep 1.5; printf /sjsdddddddddj; sleep 3; printf m";
    const CommandOutput r = run_program(dir, server.base_url(), input, "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> err = lines_of(r.err);
    EXPECT_TRUE(has_line(err, "[Native] Opening detail for: Phim Một")) << r.err;
    EXPECT_TRUE(has_line(err, "[Cinaro] Searching: " + server.base_url() + "/api/videos/search?q=A")) << r.err;
    // The closing line follows the exit request (the prefetch thread may still log after it).
    const auto exit_line = std::find(err.begin(), err.end(), "[Native] Exit requested via MENU button. Returning to MainUI.");
    ASSERT_NE(exit_line, err.end());
    EXPECT_NE(std::find(exit_line, err.end(), "=== Native ZR-CINARO session ended gracefully ==="), err.end());
    const std::vector<std::string> requests = server.requests();
    EXPECT_TRUE(has_line(requests, "GET /api/videos/good-movie"));
    EXPECT_TRUE(has_line(requests, "GET /api/videos/search?q=A"));
}

TEST(Program, ScreenshotOfTheHomeScreenWithPosters) {
    LocalServer server("../main/home_posters.json");
    TempDir dir;
    save_poster_history(dir.file("history.json"), server);
    const auto start = std::chrono::steady_clock::now();
    const CommandOutput r = run_program(dir, server.base_url(), "true", "--screenshot home.png");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> err = lines_of(r.err);
    EXPECT_TRUE(has_line(err, "[Native] Screenshot saved successfully: home.png")) << r.err;
    EXPECT_FALSE(has_line(err, "=== Native ZR-CINARO session ended gracefully ==="));
    EXPECT_LT(elapsed, std::chrono::seconds(10));  // the full wait would take 10.3 s
    // The first card of each row shows its poster, not the empty slot.
    EXPECT_NE(png_pixel(dir.file("home.png"), 146, 200), kSlotColor);
    EXPECT_NE(png_pixel(dir.file("home.png"), 146, 200 + 388), kSlotColor);
}

TEST(Program, ScreenshotOfAPreloadedDetailPage) {
    LocalServer server("../main/home_posters.json");
    TempDir dir;
    const CommandOutput r = run_program(dir, server.base_url(), "true", "--test-detail good-movie --screenshot detail.png");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(has_line(lines_of(r.err), "[Native] Preloading test detail for: good-movie")) << r.err;
    // The selected episode's cell, the first of the grid, is red.
    EXPECT_EQ(png_pixel(dir.file("detail.png"), 88, 241), kRed);
}

TEST(Program, ScreenshotWithoutABackendShowsTheSamplesAfterTheFullWait) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    const CommandOutput r = run_program(dir, "http://127.0.0.1:1", "true", "--screenshot home.png");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> err = lines_of(r.err);
    EXPECT_TRUE(has_line(err, "[Cinaro] Falling back to curated offline movies.")) << r.err;
    EXPECT_TRUE(has_line(err, "[Native] Screenshot saved successfully: home.png"));
    EXPECT_GE(elapsed, std::chrono::milliseconds(10300));
    EXPECT_EQ(png_pixel(dir.file("home.png"), 146, 200), kSlotColor);  // no poster for the samples
}

}  // namespace
}  // namespace zr
