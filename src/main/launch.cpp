/*
 * Reads the command line: version switches anywhere in it, the four automation options with their
 * values, the version text and the history file's location.
 */
#include "main/launch.h"

#include "common/text.h"
#include "common/version.h"

namespace zr {

bool has_version_switch(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "-h" || a == "-v" || a == "--help" || a == "--version") return true;
    }
    return false;
}

LaunchOptions parse_launch_options(const std::vector<std::string>& args) {
    LaunchOptions opts;
    // Argument 0 is the program name and is never read as an option.
    size_t i = 1;
    while (i < args.size()) {
        std::optional<std::string>* field = nullptr;
        if (args[i] == "--test-detail") field = &opts.test_detail;
        else if (args[i] == "--test-play") field = &opts.test_play;
        else if (args[i] == "--screenshot") field = &opts.screenshot;
        else if (args[i] == "--test-update-screenshot") field = &opts.test_update_screenshot;
        // An option given last, with no value after it, is skipped: a trailing "--screenshot"
        // leaves screenshot empty.
        if (field != nullptr && i + 1 < args.size()) {
            *field = args[i + 1];
            i += 2;
        } else {
            i += 1;
        }
    }
    return opts;
}

std::string version_line() {
    return "ZR-CINARO Native v" + std::string(APP_VERSION) + " for TrimUI (Direct Framebuffer)";
}

std::string history_path_for(const std::string& app_dir) {
    // Otherwise the current directory holds the file.
    if (path_exists(app_dir)) return app_dir + "/history.json";
    return "./history.json";
}

}  // namespace zr
