// The command line: the version switches and the four automation options.
//
//   std::vector<std::string> args(argv, argv + argc);
//   if (has_version_switch(args)) { print_version_line(); return 0; }
//   LaunchOptions opts = parse_launch_options(args);
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zr {

struct LaunchOptions {
    std::optional<std::string> test_detail;             // --test-detail SLUG
    std::optional<std::string> test_play;               // --test-play URL
    std::optional<std::string> screenshot;              // --screenshot PATH
    std::optional<std::string> test_update_screenshot;  // --test-update-screenshot PATH
};

// True when any argument, argument 0 and option values included, is exactly "-h", "-v", "--help"
// or "--version".
bool has_version_switch(const std::vector<std::string>& args);

// Reads the options from argument 1 on. An option takes the next argument verbatim, whatever it
// looks like; the last occurrence wins; everything else is ignored.
LaunchOptions parse_launch_options(const std::vector<std::string>& args);

// "ZR-CINARO Native v1.0.0 for TrimUI (Direct Framebuffer)"
std::string version_line();

// "history.json" inside `app_dir` when that folder exists, else in the current directory.
std::string history_path_for(const std::string& app_dir);

}  // namespace zr
