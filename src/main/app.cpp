/*
 * Runs the program from its arguments to an exit status: it opens any missing standard
 * descriptors, prints the banner and answers a version switch, then opens the framebuffer and runs
 * one session on it. A session builds the graphics, the service, the history path and the input
 * readers, loads the home screen, and then runs either an automation mode or the interactive main
 * loop. The session's locals are destroyed in reverse order when it returns, before the
 * framebuffer closes.
 */
#include "main/app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cinaro/history.h"
#include "cinaro/home_rows.h"
#include "cinaro/service.h"
#include "common/config.h"
#include "common/log.h"
#include "common/process.h"
#include "common/text.h"
#include "common/thread.h"
#include "framebuffer/framebuffer.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "main/automation.h"
#include "main/launch.h"
#include "main/main_loop.h"
#include "main/shell.h"

namespace zr {

namespace {

void print_banner() {
    const std::string rule(54, '=');
    log_line(rule);
    log_line(" 🎬 Starting Native ZR-CINARO (TrimUI Brick & Smart Pro)");
    log_line(" Duve Vedoduz • Direct Framebuffer • Native CedarX/MPV");
    log_line(rule);
}

// The terminal reader always runs; the console's buttons are read only on the console itself.
Receiver<Button> start_input_readers() {
    auto [tx, rx] = make_channel<Button>();
    // The console's buttons are read when the build is device-independent, or when the simulator
    // is not forced and the framebuffer device exists.
    const bool on_console =
        config::kDeviceIndependent || (!simulator_forced() && path_exists(std::string(config::kFramebufferDevice)));
    // Each reader thread captures its own copy of the sender, so the channel stays open after this
    // function returns.
    if (on_console) spawn_detached([tx = tx] { evdev_input_thread(tx); });
    spawn_detached([tx = tx] { terminal_input_thread(tx); });
    return std::move(rx);
}

// The interactive part: the prefetch thread, the update channel and the main loop. The update
// channel's receiver goes before the category channel's, with everything still queued in them.
void run_interactive(Shell& shell, AppState& app, const std::shared_ptr<CinaroService>& service) {
    auto [category_tx, category_rx] = make_channel<CategoryBatch>();
    spawn_detached([tx = category_tx, service] { category_prefetch_thread(tx, service); });
    auto [update_tx, update_rx] = make_channel<UpdateEvent>();
    shell.updates = update_tx;
    run_main_loop(shell, app, category_rx, update_rx);
    log_line("=== Native ZR-CINARO session ended gracefully ===");
}

// Everything that lives between opening and closing the screen, dropped in reverse order.
void run_session(Framebuffer& fb, const LaunchOptions& options, const AppAddresses& addresses) {
    // Graphics is made first, so it is destroyed last in the session, and still before run_app
    // closes the framebuffer it refers to.
    Graphics graphics = Graphics::create(fb);
    std::shared_ptr<CinaroService> service = CinaroService::create(addresses.backend_url);
    const std::string history_path = history_path_for(std::string(config::kAppDir));
    Receiver<Button> input = start_input_readers();
    AppState app;
    load_home_screen(*service, app, load_history(history_path));
    Shell shell{.graphics = graphics,
                .service = *service,
                .history_path = history_path,
                .input = input,
                .updates = std::nullopt,
                .store_url = addresses.store_url,
                .on_present = nullptr,
                .install_paths = {}};
    // When an automation mode has run, the session ends here and the main loop never starts.
    if (run_automation_modes(options, shell, app)) return;
    run_interactive(shell, app, service);
}

}  // namespace

AppAddresses AppAddresses::compiled_in() {
    return {std::string(config::kBackendUrl), std::string(config::kAppStoreUrl)};
}

void exit_process(int status) {
    // _Exit neither flushes stdio nor runs static destructors, so the streams are flushed here
    // first.
    std::fflush(nullptr);
    std::_Exit(status);
}

int run_app(int argc, char** argv) { return run_app(argc, argv, AppAddresses::compiled_in()); }

int run_app(int argc, char** argv, const AppAddresses& addresses) {
    open_missing_standard_descriptors();
    print_banner();
    std::vector<std::string> args(argv, argv + argc);
    // A version switch prints its line and returns before the framebuffer is opened.
    if (has_version_switch(args)) {
        std::printf("%s\n", version_line().c_str());
        std::fflush(stdout);
        return 0;
    }
    const LaunchOptions options = parse_launch_options(args);
    Framebuffer fb = Framebuffer::open();
    run_session(fb, options, addresses);
    // The framebuffer is handed over by move, only after run_session has returned.
    Framebuffer::close(std::move(fb));
    return 0;
}

}  // namespace zr
