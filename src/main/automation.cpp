#include "main/automation.h"

#include "common/log.h"
#include "framebuffer/screenshot.h"
#include "main/main_loop.h"
#include "ui/render.h"

namespace zr {

namespace {

using std::chrono::milliseconds;

// The screenshot waits for a screenful of posters: up to 50 polls 200 ms apart, ending early at 7.
constexpr size_t kPosterWaitTarget = 7;
constexpr int kPosterWaitPolls = 50;
constexpr milliseconds kPosterWaitStep{200};
constexpr milliseconds kSettlePause{300};

void preload_detail(Shell& shell, AppState& app, const std::string& slug) {
    log_line("[Native] Preloading test detail for: " + slug);
    std::optional<MovieDetail> detail = fetch_detail(shell.service, slug);
    if (!detail) return;
    app.detail = std::move(detail);
    app.server_index = 0;
    app.episode_index = 0;
    app.screen = Screen::Detail;
}

// Plays one URL as a test of the players; the result is neither used nor recorded, and the poster
// downloads go on meanwhile.
void run_test_playback(Shell& shell, const std::string& url) {
    log_line("[Native] Launching test playback for: " + url);
    (void)shell.play(shell.graphics.framebuffer, url, "Test Playback", "Trailer / Video Stream", std::nullopt);
    log_line("[Native] Test playback session ended.");
}

// Renders the update page after one check made right here, on the main thread: the image always
// shows a finished check.
bool run_update_screenshot(Shell& shell, AppState& app, const std::string& path) {
    log_line("[Native] Checking update from " + std::string(store_host(shell.store_url)) +
             " and saving screenshot to: " + path);
    app.screen = Screen::Update;
    app.update_checking = true;
    apply_update_check(app, check_update(shell.store_url));
    render(shell.graphics, app, shell.service);
    if (Status saved = save_screenshot(shell.graphics.framebuffer, path); saved) {
        log_line("[Native] Update screenshot saved successfully: " + path);
    } else {
        log_line("[Native] Failed to save screenshot: " + saved.error());
    }
    return true;
}

void take_screenshot(Shell& shell, const AppState& app, const std::string& path, const PrefetchSleep& sleep) {
    log_line("[Native] Rendering screenshot to: " + path);
    for (int poll = 0; poll < kPosterWaitPolls; ++poll) {
        if (cached_poster_count(*shell.service.thumbnail_cache) >= kPosterWaitTarget) break;
        sleep(kPosterWaitStep);
    }
    sleep(kSettlePause);
    render(shell.graphics, app, shell.service);
    if (Status saved = save_screenshot(shell.graphics.framebuffer, path); saved) {
        log_line("[Native] Screenshot saved successfully: " + path);
    } else {
        log_line("[Native] Failed to save screenshot: " + saved.error());
    }
}

}  // namespace

bool run_automation_modes(const LaunchOptions& options, Shell& shell, AppState& app, const PrefetchSleep& sleep) {
    if (options.test_detail) preload_detail(shell, app, *options.test_detail);
    if (options.test_play) {
        run_test_playback(shell, *options.test_play);
        return true;
    }
    if (options.screenshot) {
        take_screenshot(shell, app, *options.screenshot, sleep);
        return true;
    }
    if (options.test_update_screenshot && run_update_screenshot(shell, app, *options.test_update_screenshot))
        return true;
    return false;
}

}  // namespace zr
