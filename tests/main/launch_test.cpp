/*
 * Tests launch handling in two ways: directly through has_version_switch, parse_launch_options and
 * history_path_for, and by running the built program for its version output, banner and simulator
 * shutdown. The parsing tables list each argument vector next to the options it must produce.
 */
#include "main/launch.h"

#include <gtest/gtest.h>

#include "common/config.h"
#include "support/test_support.h"

namespace zr {
namespace {

using Args = std::vector<std::string>;
using Opt = std::optional<std::string>;

// Only the exact strings -v, -h, --help and --version match, anywhere in the list, including
// argument 0 and option values; another case, a repeat or a leading space does not match.
TEST(Launch, VersionSwitchScansEveryArgument) {
    struct Case {
        Args args;
        bool version;
    } cases[] = {
        {{"zr-cinaro", "-v"}, true},
        {{"zr-cinaro", "--screenshot", "-v"}, true},  // option values are scanned too
        {{"-h"}, true},                               // so is the program path
        {{"zr-cinaro", "--help"}, true},
        {{"zr-cinaro", "--version", "--screenshot", "x.png"}, true},
        {{"zr-cinaro", "-V"}, false},
        {{"zr-cinaro", "--Version"}, false},
        {{"zr-cinaro", "-vv"}, false},
        {{"zr-cinaro", " -v"}, false},
        {{"zr-cinaro"}, false},
    };
    // PrintToString puts the failing argument vector in the message.
    for (const auto& c : cases) EXPECT_EQ(has_version_switch(c.args), c.version) << ::testing::PrintToString(c.args);
}

// Each option takes the next argument as its value whatever it is, even another option name or an
// empty string. An option in last place is ignored, a repeated option keeps its last value, names
// are case sensitive, "--screenshot=a.png" is not recognised, and argument 0 is skipped. Example:
// "--test-play --screenshot x.png" sets test_play to "--screenshot" and leaves x.png as a stray.
TEST(Launch, OptionTable) {
    struct Case {
        Args args;
        Opt detail, play, shot, update_shot;
    } cases[] = {
        {{"p"}, {}, {}, {}, {}},
        {{"p", "--screenshot", "home.png"}, {}, {}, "home.png", {}},
        {{"p", "--screenshot"}, {}, {}, {}, {}},  // last argument: ignored
        {{"p", "--screenshot", "a.png", "--screenshot", "b.png"}, {}, {}, "b.png", {}},
        {{"p", "--test-play", "--screenshot", "x.png"}, {}, "--screenshot", {}, {}},
        {{"p", "--SCREENSHOT", "--test-detail", "slug"}, "slug", {}, {}, {}},
        {{"p", "--screenshot=a.png", "--test-detail", "s"}, "s", {}, {}, {}},
        {{"p", "--test-detail", "-x", "--test-update-screenshot", "u.webp"}, "-x", {}, {}, "u.webp"},
        {{"p", "stray", "--test-detail", "", "more"}, "", {}, {}, {}},
        {{"--screenshot", "p.png"}, {}, {}, {}, {}},  // argument 0 is never an option
    };
    for (const auto& c : cases) {
        const LaunchOptions o = parse_launch_options(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(o.test_detail, c.detail) << what;
        EXPECT_EQ(o.test_play, c.play) << what;
        EXPECT_EQ(o.screenshot, c.shot) << what;
        EXPECT_EQ(o.test_update_screenshot, c.update_shot) << what;
    }
}

// An existing folder gives its own history.json; a folder that does not exist falls back to
// "./history.json" in the working directory.
TEST(Launch, HistoryPathFollowsTheAppFolder) {
    test::TempDir dir;
    EXPECT_EQ(history_path_for(dir.path()), dir.path() + "/history.json");
    EXPECT_EQ(history_path_for(dir.file("absent")), "./history.json");
}

const char* const kBanner =
    "======================================================\n"
    " 🎬 Starting Native ZR-CINARO (TrimUI Brick & Smart Pro)\n"
    " Duve Vedoduz • Direct Framebuffer • Native CedarX/MPV\n"
    "======================================================\n";

// Each switch, even placed as the value of --screenshot, prints the version line to stdout and the
// banner to stderr and exits with 0.
TEST(Program, VersionLineAndBanner) {
    for (const char* sw : {"--version", "-h", "--help", "-v"}) {
        auto r = test::run_command(test::program_command() + " --screenshot " + sw);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "ZR-CINARO Native v1.0.0 for TrimUI (Direct Framebuffer)\n");
        EXPECT_EQ(r.err, kBanner);
    }
}

TEST(Program, SimulatorStartAndShutdown) {
    if constexpr (config::kDeviceIndependent) GTEST_SKIP() << "no simulator switch in this variant";
    // Menu on the terminal ends the main loop.
    test::TempDir dir;
    // Runs the program in a temporary folder with TRIMUI_SIMULATOR=1 and the single character m on
    // its standard input; it must exit with 0, print nothing to stdout, and log the simulator
    // notice and the session-end line.
    auto r = test::run_command("{ cd " + dir.path() + " && printf m | TRIMUI_SIMULATOR=1 " + test::program_command() + "; }");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("[Framebuffer] Notice: Could not open /dev/fb0 (Forced simulator mode). "
                         "Initializing Desktop Simulator mode.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("=== Native ZR-CINARO session ended gracefully ===\n"), std::string::npos);
}

}  // namespace
}  // namespace zr
