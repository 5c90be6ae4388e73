#include "main/app.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/log.h"
#include "framebuffer/framebuffer.h"
#include "main/launch.h"

namespace zr {

namespace {

void print_banner() {
    const std::string rule(54, '=');
    log_line(rule);
    log_line(" 🎬 Starting Native ZR-CINARO (TrimUI Brick & Smart Pro)");
    log_line(" Duve Vedoduz • Direct Framebuffer • Native CedarX/MPV");
    log_line(rule);
}

}  // namespace

int run_app(int argc, char** argv) {
    print_banner();
    std::vector<std::string> args(argv, argv + argc);
    if (has_version_switch(args)) {
        std::printf("%s\n", version_line().c_str());
        std::fflush(stdout);
        return 0;
    }
    LaunchOptions options = parse_launch_options(args);
    (void)options;

    Framebuffer fb = Framebuffer::open();
    // Drawing context, catalogue service, input readers, application state, watch history, first
    // home list and rows, first posters, automation modes, category prefetch, update channel and
    // main loop join here in that order as their subsystems arrive.
    const std::string history_path = history_path_for(std::string(config::kAppDir));
    (void)history_path;

    log_line("=== Native ZR-CINARO session ended gracefully ===");
    Framebuffer::close(std::move(fb));
    return 0;
}

}  // namespace zr
