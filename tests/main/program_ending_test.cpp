// The real program's endings while its standard input stays open, as it does under a launcher or
// in a terminal: a pipe whose writing end the test holds, and a pseudo-terminal whose master side
// the test holds. Each ending must give status 0 within a few seconds of its last log line; a run
// that hangs is killed so that the failure shows instead of stalling the suite.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cinaro/cinaro_fixtures.h"
#include "cinaro/history.h"
#include "main/program_fixture.h"
#include "common/text.h"

extern char** environ;

namespace zr {
namespace {

using namespace std::chrono_literals;
using test::LocalServer;
using test::TempDir;

// Closed: standard input closed. AllClosed: standard input, output and error closed.
enum class Input { HeldPipe, Terminal, DevNull, Closed, AllClosed };

// A descriptor owned by the test.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The two ends of a pseudo-terminal in its default (line-buffered, echoing) mode.
bool open_terminal(Fd& master, Fd& slave) {
    master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.fd < 0 || ::grantpt(master.fd) != 0 || ::unlockpt(master.fd) != 0) return false;
    char name[128];
    if (::ptsname_r(master.fd, name, sizeof name) != 0) return false;
    slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    return slave.fd >= 0;
}

// The test program in `dir` in simulator mode against the loopback servers, with standard input
// set up as `input` and kept open by this object (the pipe's writing end, the terminal's master);
// standard output and error go to files in `dir`. A child still running when the object goes is
// killed and reaped.
class HeldInputRun {
public:
    HeldInputRun(const TempDir& dir, const std::string& env, Input input, const std::string& args) : dir_(dir) {
        Fd child_in;
        if (input == Input::HeldPipe) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) return;
            child_in = Fd(fds[0]);
            keyboard_ = Fd(fds[1]);
        } else if (input == Input::Terminal) {
            if (!open_terminal(keyboard_, child_in)) return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (child_in.fd >= 0) posix_spawn_file_actions_adddup2(&actions, child_in.fd, STDIN_FILENO);
        if (input == Input::DevNull) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (input == Input::Closed || input == Input::AllClosed) posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        const std::string out = dir.file("stdout"), err = dir.file("stderr");
        if (input == Input::AllClosed) {
            posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        // The shell only sets the folder and the environment; exec leaves the program as the child.
        const std::string command = "cd " + dir.path() + " && exec env -u TRIMUI_DEVICE TRIMUI_SIMULATOR=1 " + env +
                                    " " + test::test_program_command() + " " + args;
        std::vector<std::string> argv_text = {"/bin/sh", "-c", command};
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~HeldInputRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // True while the child has not ended (it is not reaped here).
    bool running() const {
        siginfo_t info{};
        return pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    // Types `bytes` on the held input.
    bool type(const std::string& bytes) {
        return ::write(keyboard_.fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    std::string err() const { return read_file(dir_.file("stderr")).value_or(""); }

    // Waits up to `timeout` for the line `line` on standard error.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            if (("\n" + err()).find("\n" + line + "\n") != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // The exit status once the program has ended, nothing when it is still running after
    // `timeout` (it is then killed) or was killed by a signal.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return std::nullopt;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;  // the destructor kills it
            std::this_thread::sleep_for(10ms);
        }
    }

private:
    const TempDir& dir_;
    Fd keyboard_;
    pid_t pid_ = -1;
};

const char* input_name(Input input) {
    switch (input) {
        case Input::HeldPipe: return "held pipe";
        case Input::Terminal: return "pseudo-terminal";
        case Input::DevNull: return "/dev/null";
        case Input::Closed: return "closed";
        case Input::AllClosed: return "standard input, output and error closed";
    }
    return "";
}

struct EndingCase {
    const char* name;
    Input input;
    std::string keys;  // typed at once, the input then stays open
    std::string args;
    std::string last_line;  // the program's last log line before it ends
};

const std::string kClosingLine = "=== Native ZR-CINARO session ended gracefully ===";
const std::string kScreenshotSaved = "[Native] Screenshot saved successfully: home.png";

const EndingCase kEndings[] = {
    {"MenuOnAHeldPipe", Input::HeldPipe, "m", "", kClosingLine},
    // A line-buffered terminal delivers the key with the Enter that follows it; that A behind Menu
    // is never handled.
    {"MenuOnATerminal", Input::Terminal, "m\n", "", kClosingLine},
    {"ScreenshotOnAHeldPipe", Input::HeldPipe, "", "--screenshot home.png", kScreenshotSaved},
    {"ScreenshotOnATerminal", Input::Terminal, "", "--screenshot home.png", kScreenshotSaved},
    {"ScreenshotWithDevNull", Input::DevNull, "", "--screenshot home.png", kScreenshotSaved},
    {"ScreenshotWithAClosedInput", Input::Closed, "", "--screenshot home.png", kScreenshotSaved},
    {"UpdateScreenshotOnATerminal", Input::Terminal, "", "--test-update-screenshot update.png",
     "[Native] Update screenshot saved successfully: update.png"},
    {"TestPlaybackOnAHeldPipe", Input::HeldPipe, "", "--test-play http://127.0.0.1:1/video.mp4",
     "[Native] Test playback session ended."},
};

// The case's name stands for it in test listings.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ProgramEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(ProgramEnding, EndsWithStatusZeroWhileTheInputStaysOpen) {
    const EndingCase& c = GetParam();
    SCOPED_TRACE(input_name(c.input));
    LocalServer server("../main/home_posters.json");
    TempDir dir;
    save_poster_history(dir.file("history.json"), server);
    // The players inherit the held input too; this one ends at once.
    test::FakePrograms players;
    players.add("mpv", "exit 0");
    const std::string env = "ZR_TEST_BACKEND_URL=" + server.base_url() + " ZR_TEST_STORE_URL=" + server.base_url() +
                            "/store/newer";

    HeldInputRun run(dir, env, c.input, c.args);
    ASSERT_TRUE(run.started());
    if (!c.keys.empty()) {
        ASSERT_TRUE(run.type(c.keys));
    }
    // Start-up is slow under the sanitizers; the ending itself must be prompt.
    ASSERT_TRUE(run.wait_for_line(c.last_line, 60s)) << run.err();
    const std::optional<int> status = run.wait_exit(5s);
    ASSERT_TRUE(status) << "still running 5 s after its last line, or killed by a signal\n" << run.err();
    EXPECT_EQ(*status, 0) << run.err();
}

// Where descriptor `fd` of process `pid` leads, empty when it is not open.
std::string descriptor_target(pid_t pid, int fd) {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[256];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// A launcher may start the program with its standard descriptors closed. Without its first step
// the files it opens next would take numbers 0 to 2: the terminal reader would read whatever took
// 0 as key presses, and log lines would go into whatever took 2.
TEST(ProgramStart, ClosedStandardDescriptorsBecomeDevNull) {
    LocalServer server("../main/home_posters.json");
    TempDir dir;
    save_poster_history(dir.file("history.json"), server);
    const std::string env = "ZR_TEST_BACKEND_URL=" + server.base_url();

    HeldInputRun run(dir, env, Input::AllClosed, "--screenshot home.png");
    ASSERT_TRUE(run.started());
    // The shell and env before the program have the three closed; the program opens them first
    // and keeps them until it ends.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<std::string> targets;
    for (;;) {
        targets = {descriptor_target(run.pid(), 0), descriptor_target(run.pid(), 1), descriptor_target(run.pid(), 2)};
        if (targets == std::vector<std::string>(3, "/dev/null")) break;
        ASSERT_TRUE(run.running()) << "ended before descriptors 0 to 2 were /dev/null";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "descriptors 0, 1, 2: '" << targets[0] << "' '" << targets[1] << "' '" << targets[2] << "'";
        std::this_thread::sleep_for(2ms);
    }
    // Then it works as with /dev/null as its input: the screenshot is written and it ends with 0.
    const std::optional<int> status = run.wait_exit(60s);
    ASSERT_TRUE(status) << "still running, or killed by a signal";
    EXPECT_EQ(*status, 0);
    const std::optional<std::string> png = read_file(dir.file("home.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1A\n");
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramEnding, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<EndingCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zr
