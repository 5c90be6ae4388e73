#include "main/automation.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/text.h"
#include "shell_fixture.h"

namespace zr {
namespace {

using std::chrono::milliseconds;
using test::ShellFixture;
using test::StderrCapture;

// Records each requested pause so the poster wait can be checked without real delay; the lambda
// captures this, so the SleepLog must outlive every call of the sleep it hands out.
struct SleepLog {
    std::vector<milliseconds> pauses;
    PrefetchSleep sleep() {
        return [this](milliseconds d) { pauses.push_back(d); };
    }
};

// With no poster in the thumbnail cache the wait never ends early: 50 polls of 200 ms, then one
// more pause of 300 ms before rendering, 51 pauses and about 10.3 s in all.
TEST(Automation, ScreenshotWaitsFiftyPollsWhenPostersDoNotArrive) {
    ShellFixture f;  // downloads held back: the count stays at 0
    SleepLog sleeps;
    LaunchOptions options;
    options.screenshot = f.cache.file("home.png");
    StderrCapture log;
    EXPECT_TRUE(run_automation_modes(options, f.shell, f.app, sleeps.sleep()));
    std::vector<milliseconds> expected(50, milliseconds(200));
    expected.push_back(milliseconds(300));
    EXPECT_EQ(sleeps.pauses, expected);
    EXPECT_TRUE(path_exists(*options.screenshot));
    EXPECT_EQ(log.lines("[Native]"), (std::vector<std::string>{"[Native] Rendering screenshot to: " + *options.screenshot,
                                                                "[Native] Screenshot saved successfully: " +
                                                                    *options.screenshot}));
}

// Seven thumbnails already cached end the wait before the first poll, leaving only the final 300
// ms pause.
TEST(Automation, ScreenshotStopsWaitingAtSevenPosters) {
    ShellFixture f;
    {
        // The cache's mutex guards its entries map, so it is held while the seven entries are
        // filled in.
        std::lock_guard lock(f.service->thumbnail_cache->mutex);
        for (int i = 0; i < 7; ++i) f.service->thumbnail_cache->entries["u" + std::to_string(i)] = std::make_shared<const Thumbnail>();
    }
    SleepLog sleeps;
    LaunchOptions options;
    options.screenshot = f.cache.file("home.jpg");  // refused: JPEG has no alpha
    StderrCapture log;
    EXPECT_TRUE(run_automation_modes(options, f.shell, f.app, sleeps.sleep()));
    EXPECT_EQ(sleeps.pauses, std::vector<milliseconds>{milliseconds(300)});
    // A failed save still returns true and logs exactly one failure line.
    const std::vector<std::string> lines = log.lines("[Native] Failed to save screenshot: ");
    EXPECT_EQ(lines.size(), 1u);
}

// A known slug switches to the Detail screen and returns false; an unknown slug returns false too
// but leaves Home with no detail.
TEST(Automation, DetailPreloadOpensTheDetailScreenAndGoesOn) {
    ShellFixture f;
    LaunchOptions options;
    options.test_detail = "good-movie";
    StderrCapture log;
    EXPECT_FALSE(run_automation_modes(options, f.shell, f.app));
    EXPECT_EQ(f.app.screen, Screen::Detail);
    ASSERT_TRUE(f.app.detail.has_value());
    EXPECT_EQ(f.app.detail->slug, "good-movie");
    EXPECT_EQ(log.lines("[Native]"), std::vector<std::string>{"[Native] Preloading test detail for: good-movie"});

    // A fresh fixture, so the detail loaded by the first run does not carry over.
    ShellFixture unknown;
    options.test_detail = "no-such-title";
    EXPECT_FALSE(run_automation_modes(options, unknown.shell, unknown.app));
    EXPECT_EQ(unknown.app.screen, Screen::Home);  // silently stays on Home
    EXPECT_FALSE(unknown.app.detail.has_value());
}

TEST(Automation, UpdateScreenshotShowsAFinishedCheck) {
    ShellFixture f;
    LaunchOptions options;
    options.test_update_screenshot = f.cache.file("update.png");
    StderrCapture log;
    EXPECT_TRUE(run_automation_modes(options, f.shell, f.app));
    EXPECT_EQ(f.app.screen, Screen::Update);
    EXPECT_FALSE(f.app.update_checking);
    ASSERT_TRUE(f.app.update_info.has_value());
    EXPECT_EQ(f.app.update_status, "Tìm thấy phiên bản mới! Nhấn [A] để tải & cài đặt.");
    EXPECT_TRUE(path_exists(*options.test_update_screenshot));
    const std::string path = *options.test_update_screenshot;
    EXPECT_EQ(log.lines("[Native]"),
              (std::vector<std::string>{"[Native] Checking update from " + f.shell.store_url.substr(7) +
                                            " and saving screenshot to: " + path,
                                        "[Native] Update screenshot saved successfully: " + path}));

    ShellFixture failing;
    // A store path whose answer holds no apps makes the check fail: the error text becomes the
    // status, and the mode still returns true after the save fails.
    failing.shell.store_url = failing.server.base_url() + "/store/no-apps";
    options.test_update_screenshot = failing.cache.file("update.bmp");  // no such image format
    StderrCapture failing_log;
    EXPECT_TRUE(run_automation_modes(options, failing.shell, failing.app));
    ASSERT_TRUE(failing.app.update_error.has_value());
    EXPECT_EQ(failing.app.update_status, *failing.app.update_error);
    EXPECT_EQ(failing_log.lines("[Native] Failed to save screenshot: ").size(), 1u);
}

}  // namespace
}  // namespace zr
