// Whole frames drawn with the fast paths (kept scaled posters, blended spans, the partial darken
// under the detail panel) against the same frames drawn pixel by pixel with the plain rules: the
// back buffers must be identical byte for byte, on the first frame and on the next ones that reuse
// what the first kept.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cinaro/poster.h"
#include "main/app_state.h"
#include "ui/render.h"
#include "ui_test_support.h"

namespace zr {
namespace {

using test::QuietService;

struct Size {
    int w, h;
};

// A decoded poster: random colours, opaque unless `translucent` (then some pixels are transparent
// and some half covered, as a PNG poster with an alpha channel would be).
Thumbnail poster(uint32_t seed, bool translucent = false) {
    std::mt19937 rng(seed);
    Thumbnail t{std::vector<uint8_t>(118 * 158 * 4), 118, 158};
    for (size_t i = 0; i < t.pixels.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) t.pixels[i + k] = static_cast<uint8_t>(rng());
        t.pixels[i + 3] = translucent ? static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : rng()) : 255;
    }
    return t;
}

Movie film(const std::string& id) {
    Movie m;
    m.id = id;
    m.title = "Phim có tên " + id;
    m.slug = id;
    m.thumbnail = "http://img.test/" + id + ".jpg";
    m.year = 2024;
    m.quality = "FHD";
    return m;
}

HistoryItem watched(const std::string& id, int64_t pos, int64_t duration) {
    HistoryItem h;
    h.movie_id = id;
    h.movie_title = "Đang xem " + id;
    h.poster_url = "http://img.test/" + id + ".jpg";
    h.episode_number = 3;
    h.last_pos_secs = pos;
    h.duration_secs = duration;
    return h;
}

// A history row with progress bars (empty, part, full) and six rows of eight films, each card's
// poster in the memory cache; film "r1-2" has a poster with transparent pixels.
struct Scene {
    QuietService q;
    AppState app;

    Scene() {
        HomeRow history;
        history.id = "history";
        history.title = "TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)";
        history.is_history = true;
        const int64_t progress[][2] = {{0, 0}, {30, 60}, {1500, 2700}, {5000, 2700}, {59, 59}, {10, 600}, {600, 600}};
        uint32_t seed = 1;
        for (size_t k = 0; k < std::size(progress); ++k) {
            const HistoryItem h = watched("h" + std::to_string(k), progress[k][0], progress[k][1]);
            q.cache(h.poster_url, poster(seed++));
            history.items.emplace_back(h);
        }
        app.rows.push_back(std::move(history));
        for (int r = 0; r < 6; ++r) {
            HomeRow row;
            row.id = "row" + std::to_string(r);
            row.title = "HÀNG " + std::to_string(r);
            for (int k = 0; k < 8; ++k) {
                const Movie m = film("r" + std::to_string(r) + "-" + std::to_string(k));
                q.cache(m.thumbnail, poster(seed++, m.id == "r1-2"));
                row.items.emplace_back(m);
            }
            app.rows.push_back(std::move(row));
        }
        app.row_columns.assign(app.rows.size(), 0);
        app.status.clear();
    }
};

MovieDetail detail() {
    MovieDetail d;
    d.title = "Phim có tên dài";
    d.description = "<p>Một câu chuyện.</p><br>Phần hai.";
    for (uint32_t i = 1; i <= 40; ++i) d.episodes.push_back({i, std::to_string(i), "http://v.test/" + std::to_string(i), "Vietsub #1"});
    return d;
}

::testing::AssertionResult same_frames(const Framebuffer& want, const Framebuffer& got) {
    if (std::memcmp(want.pixels.data(), got.pixels.data(), want.pixels.size() * 4) == 0) {
        return ::testing::AssertionSuccess();
    }
    for (size_t i = 0;; ++i) {
        if (want.pixels[i] != got.pixels[i]) {
            return ::testing::AssertionFailure() << "pixel (" << i % want.width << ", " << i / want.width << ") is "
                                                 << std::hex << got.pixels[i] << ", want " << want.pixels[i];
        }
    }
}

struct Case {
    const char* name;
    size_t current_row;
    size_t column;  // the selected card of every row
    Screen screen;
};

// Home at its first card; the history row; a scrolled home whose cards are cut off by every edge
// of the screen (the row above by the top, the first card by the left, the last by the right, the
// row below by the bottom); the row with the translucent poster; the detail page over the rows.
const Case kCases[] = {
    {"home", 1, 0, Screen::Home},
    {"history row", 0, 1, Screen::Home},
    {"cut off by every edge", 2, 5, Screen::Home},
    {"translucent poster", 2, 2, Screen::Home},
    {"detail page", 2, 5, Screen::Detail},
    {"detail page over the history row", 0, 3, Screen::Detail},
};

class FastPaths : public ::testing::TestWithParam<Size> {};

TEST_P(FastPaths, DrawTheSameFramesAsThePlainRules) {
    const Size size = GetParam();
    Scene scene;
    test::Canvas plain(size.w, size.h);
    plain.g.straightforward = true;
    test::Canvas fast(size.w, size.h);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AppState app = scene.app;
        app.current_row = c.current_row;
        app.row_columns.assign(app.rows.size(), c.column);
        app.screen = c.screen;
        if (c.screen == Screen::Detail) {
            app.detail = detail();
            app.episode_index = 29;
        }
        render(plain.g, app, *scene.q.service);
        for (int frame = 0; frame < 2; ++frame) {
            fill_rect(fast.fb, 0, 0, size.w, size.h, 0x12345678);
            render(fast.g, app, *scene.q.service);
            EXPECT_TRUE(same_frames(plain.fb, fast.fb)) << "frame " << frame;
        }
        // Only the posters of cards that the frame drew are kept.
        EXPECT_GT(scaled_image_count(fast.g), 0u);
        EXPECT_LE(scaled_image_count(fast.g), 18u);
    }
    EXPECT_EQ(scaled_image_count(plain.g), 0u);
}

// A poster downloaded again under its URL replaces the cached thumbnail; the next frame draws the
// new one, and lets the old one go, also when the new one has the same content.
TEST(FastPaths, APosterReplacedUnderItsUrlIsDrawnAnew) {
    Scene scene;
    AppState app = scene.app;
    app.current_row = 1;
    test::Canvas plain(1280, 720);
    plain.g.straightforward = true;
    test::Canvas fast(1280, 720);
    render(fast.g, app, *scene.q.service);
    const std::string changed = film("r0-0").thumbnail;
    const std::string same = film("r0-1").thumbnail;
    const std::weak_ptr<const Thumbnail> old_changed = get_cached_poster(*scene.q.service, changed, std::nullopt);
    const std::weak_ptr<const Thumbnail> old_same = get_cached_poster(*scene.q.service, same, std::nullopt);
    scene.q.cache(changed, poster(1000));
    scene.q.cache(same, *old_same.lock());
    const size_t kept = scaled_image_count(fast.g);
    render(plain.g, app, *scene.q.service);
    render(fast.g, app, *scene.q.service);
    EXPECT_TRUE(same_frames(plain.fb, fast.fb));
    EXPECT_TRUE(old_changed.expired());
    EXPECT_TRUE(old_same.expired());
    EXPECT_EQ(scaled_image_count(fast.g), kept);
}

INSTANTIATE_TEST_SUITE_P(ConsoleScreens, FastPaths, ::testing::Values(Size{1280, 720}, Size{1024, 768}),
                         [](const auto& p) { return std::to_string(p.param.w) + "x" + std::to_string(p.param.h); });

}  // namespace
}  // namespace zr
