/*
 * Tests run_tplayerslave_session against a fake tplayerslave shell script, and also test the
 * command writer, the status and info parsers, and the window fitting. SessionRig fills a
 * SessionEnv whose now and sleep callbacks drive a fake clock. Each sleep the session makes
 * advances that clock, runs any scripted steps now due (writing status or info files, pressing
 * keys) and then really sleeps a tenth of the time, so the player processes get time to act. After
 * a run, tests compare the result with the lines the fake programs wrote, the recorded device
 * calls, the log lines and the canvas pixels.
 */
#include "player/tplayer_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "cinaro/cinaro_fixtures.h"
#include "common/config.h"
#include "common/text.h"
#include "player/display_audio.h"
#include "support/test_support.h"

namespace zr {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// The player's side of the FIFO: every command line goes to the folder's "commands" file.
constexpr const char* kPolitePlayer = R"(exec 3<>"$CTL/cmd"
while IFS= read -r line <&3; do
  echo "$line" >> "$DIR/commands"
  if [ "$line" = exit ]; then exit 0; fi
done
)";
// A player that ignores both "exit" and the termination signal.
constexpr const char* kStubbornPlayer = R"(trap '' TERM
exec 3<>"$CTL/cmd"
while IFS= read -r line <&3; do echo "$line" >> "$DIR/commands"; done
)";
// A player that gives up at once.
constexpr const char* kQuittingPlayer = "exit 3\n";

// getline drops each '\n', so "a\nb\n" gives {"a","b"} and an empty text gives no lines.
Lines split_lines(const std::string& text) {
    Lines out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A temporary control folder, a fake `tplayerslave` speaking the FIFO protocol, fake `killall` and
// `kill` on PATH, and a clock that runs ten times faster than the real one. The test's own script
// plays the player's status side and presses keys at given moments of the session's clock.
struct SessionRig {
    test::TempDir dir;
    // Only a path inside the temporary folder; the rig never creates it, so tests can check
    // whether the session did.
    std::string ctl = dir.file("ctl");
    // Restores PATH when the rig is destroyed; it is a pointer because the search path is only
    // known inside the constructor body.
    std::unique_ptr<test::ScopedEnv> path;
    // The 1024x768 size is what the expected "win" commands below are computed for.
    Framebuffer fb = Framebuffer::in_memory(1024, 768);
    SessionClock::time_point start = SessionClock::now();
    // The session's clock; only advance moves it.
    SessionClock::time_point now = start;
    // Steps run in vector order and only while the front one is due, so they must be added in
    // non-decreasing time order.
    std::vector<std::pair<milliseconds, std::function<void()>>> script;
    size_t next_step = 0;
    // Empty until the session calls start_input; key steps dereference it, so they must fall after
    // that call.
    std::optional<PlayerKeySender> keys;
    Lines device;  // display and audio calls, in order
    std::string volume;
    // Counts are keyed by milliseconds, so sleeps[100] is the number of 100 ms waits.
    std::map<int64_t, int> sleeps;  // how often the session slept for each duration
    int ffplay_calls = 0;
    SessionEnv env;

    // Puts fake tplayerslave, killall and kill into a bin folder placed first on PATH, so the
    // session's killall and kill calls are logged to "calls". The fake kill still passes its
    // arguments on to kill, so the signals are delivered.
    explicit SessionRig(const std::string& player_body = kPolitePlayer) {
        ::mkdir(dir.file("bin").c_str(), 0755);
        const std::string vars = "DIR='" + dir.path() + "'; CTL='" + ctl + "'\n";
        // The player records its first argument, the URL it was given, in "url" before running the
        // chosen body.
        write_script("bin/tplayerslave", vars + "echo \"$1\" > \"$DIR/url\"\n" + player_body);
        write_script("bin/killall", vars + "echo \"killall $*\" >> \"$DIR/calls\"\n");
        write_script("bin/kill", vars + "echo \"kill $*\" >> \"$DIR/calls\"\nkill \"$@\"\n");
        // If PATH is unset, a minimal system path still lets the scripts find echo and sh.
        const std::string search = dir.file("bin") + ":" + env_text("PATH").value_or("/usr/bin:/bin");
        path = std::make_unique<test::ScopedEnv>("PATH", search.c_str());
        env.player_path = dir.file("bin/tplayerslave");
        env.control_dir = ctl;
        env.now = [this] { return now; };
        env.sleep = [this](milliseconds d) { advance(d); };
        // The device callbacks only append to device, so tests can check the order of display and
        // audio calls.
        env.set_ui_layer_alpha = [this](bool on) { device.push_back(on ? "alpha on" : "alpha off"); };
        env.run_audio_setup = [this] { device.push_back("audio"); };
        env.step_volume = [this](bool up) { device.push_back(up ? "volume up" : "volume down"); };
        env.volume_text = [this] { return volume; };
        // Only URLs containing "m3u8" get a playlist path inside ctl; for any other URL nullopt is
        // returned and the player gets the URL unchanged.
        env.prepare_hls_playlist = [this](std::string_view url) -> std::optional<std::string> {
            if (url.find("m3u8") == std::string_view::npos) return std::nullopt;
            return ctl + "/stream.m3u8";
        };
        env.play_ffplay = [this](std::string_view, std::string_view, std::string_view, std::optional<int64_t>) {
            ++ffplay_calls;
            return PlaybackResult{};
        };
        // Keeps the sender so that scripted steps can press keys; the running flag is ignored.
        env.start_input = [this](PlayerKeySender tx, RunningFlag) { keys = std::move(tx); };
    }

    void write_script(const std::string& name, const std::string& body) const {
        // dir.write returns the full path, which is then made executable.
        const std::string p = dir.write(name, "#!/bin/sh\n" + body);
        ::chmod(p.c_str(), 0755);
    }
    // Example: d = 100 ms adds one to sleeps[100], moves now by 100 ms, runs every step due by
    // then and really sleeps 10 ms.
    void advance(milliseconds d) {
        ++sleeps[d.count()];
        now += d;
        while (next_step < script.size() && script[next_step].first <= now - start) script[next_step++].second();
        // A session that outlives its script is ended, so a fault fails the test instead of hanging it.
        if (now - start > 120s && keys) (void)keys->send(PlayerKey::Exit);
        // A tenth of the fake time really passes, giving the player scripts time to read the FIFO
        // and exit.
        std::this_thread::sleep_for(d / 10);
    }
    void at(int ms, std::function<void()> step) { script.emplace_back(milliseconds(ms), std::move(step)); }
    void status_at(int ms, std::string doc) {
        // doc is captured by value, so the document written is the one given here, replacing the
        // whole file.
        at(ms, [this, doc] { (void)write_file(ctl + "/status", doc); });
    }
    void info_at(int ms, std::string doc) {
        at(ms, [this, doc] { (void)write_file(ctl + "/info", doc); });
    }
    void key_at(int ms, PlayerKey k) {
        at(ms, [this, k] { (void)keys->send(k); });
    }
    // The default URL contains no "m3u8", so the player is handed it directly.
    PlaybackResult run(std::optional<int64_t> resume = std::nullopt, std::string_view url = "http://v/a.mp4") {
        return run_tplayerslave_session(fb, url, "Phim", "Tập 1 [Server 1]", resume, env);
    }
    // A missing file reads as no lines, as when the player never read a command.
    Lines commands() const { return split_lines(read_file(dir.file("commands")).value_or("")); }
    Lines calls() const { return split_lines(read_file(dir.file("calls")).value_or("")); }
    std::string played_url() const { return read_file(dir.file("url")).value_or(""); }
};

size_t count_of(const Lines& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Runs the same session with no resume position, 5 s and 6 s; only 6 is expected to produce "seek
// 6" and the auto-resume log line.
TEST(TplayerSession, StartPauseResumeAndExit) {
    for (std::optional<int64_t> resume : {std::optional<int64_t>(), std::optional<int64_t>(5),
                                          std::optional<int64_t>(6)}) {
        SessionRig rig;
        // Files left by an earlier playback must not end this one at once.
        ::mkdir(rig.ctl.c_str(), 0777);
        (void)write_file(rig.ctl + "/status", R"({"status":"completed"})");
        (void)write_file(rig.ctl + "/info", R"({"width":720,"height":576})");
        // This status replaces the stale "completed" one left above, so the session keeps playing
        // until it sees it.
        rig.status_at(300, R"({"status":"playing","position":61000,"duration":120000})");
        rig.key_at(600, PlayerKey::TogglePause);
        rig.status_at(700, R"({"status":"paused","position":62000,"duration":120000})");
        rig.key_at(1200, PlayerKey::TogglePause);
        rig.status_at(1300, R"({"status":"playing","position":62500,"duration":120000,"extra":[1]})");
        rig.key_at(2000, PlayerKey::Exit);
        test::StderrCapture log;
        const PlaybackResult r = rig.run(resume);

        // Position 62500 ms is reported as 62 s and duration 120000 ms as 120 s.
        EXPECT_EQ(r, (PlaybackResult{62, PlaybackAction::Exited, 120}));
        // The stale 720x576 info is not used: the window is the 16:9 fit of 1024x768, the same as
        // for 1920x1080 below.
        Lines expected = {"win 0 96 1024 576"};
        if (resume == 6) expected.push_back("seek 6");
        for (const char* c : {"pause", "unpause", "exit"}) expected.push_back(c);
        EXPECT_EQ(rig.commands(), expected);
        EXPECT_EQ(log.lines("[Player] Auto-resumed").size(), resume == 6 ? 1u : 0u);
        EXPECT_EQ(rig.played_url(), "http://v/a.mp4\n");
        // killall is called exactly once, even when the player leaves on "exit".
        EXPECT_EQ(rig.calls(), Lines{"killall -15 tplayerslave"});
        // The UI layer alpha is switched back off after the session.
        EXPECT_EQ(rig.device, (Lines{"alpha on", "audio", "alpha off"}));
        struct stat st{};
        ASSERT_EQ(::stat((rig.ctl + "/cmd").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // After the session every pixel of the canvas is the background color.
        EXPECT_TRUE(std::all_of(rig.fb.pixels.begin(), rig.fb.pixels.end(),
                                [](uint32_t p) { return p == kBackgroundColor; }));
        EXPECT_EQ(log.lines("[Player] Playback session ended cleanly"),
                  Lines{"[Player] Playback session ended cleanly with action: Exited, pos: 62s, dur: 120s"});
        EXPECT_LT(rig.sleeps[100], 15);  // the player left on "exit", before any kill
    }
}

// Info at 250 ms has width 0 and is not used; the array form at 450 ms gives 720x576, and the
// window follows from it before the seek is sent.
TEST(TplayerSession, VideoSizeSetsTheWindowBeforePlaying) {
    SessionRig rig;
    rig.info_at(250, R"({"width":0,"height":576})");
    rig.info_at(450, R"([720,576])");
    // Array statuses are status, duration, position, so duration 1000 ms and position 500 ms give
    // the result's 1 s and 0 s.
    rig.status_at(450, R"(["playing",1000,500])");
    rig.key_at(1000, PlayerKey::Next);
    test::StderrCapture log;
    // An m3u8 URL makes the player get the prepared playlist path instead of the URL.
    const PlaybackResult r = rig.run(30, "http://v/index.m3u8");
    EXPECT_EQ(r, (PlaybackResult{0, PlaybackAction::NextEpisode, 1}));
    EXPECT_EQ(rig.commands(), (Lines{"win 32 0 960 768", "seek 30", "exit"}));
    EXPECT_EQ(rig.played_url(), rig.ctl + "/stream.m3u8\n");
    // 720 / 576 = 1.25; on 1024x768 that gives width 768 * 1.25 = 960, x = (1024 - 960) / 2 = 32.
    EXPECT_EQ(log.lines("[Player] Detected"), Lines{"[Player] Detected video dimensions: 720x576 (Aspect: 1.250)"});
    EXPECT_EQ(log.lines("[Player] Applied"), Lines{"[Player] Applied hardware window: win 32 0 960 768"});
}

TEST(TplayerSession, KeysOfOnePassStopAtTheFirstThatEnds) {
    SessionRig rig;
    // All three keys are sent in one step, so they are queued before the session's next pass
    // handles them together.
    rig.at(500, [&] {
        for (PlayerKey k : {PlayerKey::FastForward, PlayerKey::Exit, PlayerKey::Rewind}) (void)rig.keys->send(k);
    });
    test::StderrCapture log;
    EXPECT_EQ(rig.run().action, PlaybackAction::Exited);
    // Fast-forward is sent, Exit ends the pass, and the queued Rewind is never sent or logged.
    EXPECT_EQ(rig.commands(), (Lines{"fastforward", "exit"}));
    EXPECT_EQ(log.lines("[Player] Rewind").size(), 0u);
}

TEST(TplayerSession, PauseKeyBounceIsIgnored) {
    SessionRig rig;
    // The second TogglePause comes 300 ms after the first and sends no "unpause".
    rig.key_at(500, PlayerKey::TogglePause);
    rig.key_at(800, PlayerKey::TogglePause);
    rig.key_at(1000, PlayerKey::Previous);
    EXPECT_EQ(rig.run().action, PlaybackAction::PrevEpisode);
    EXPECT_EQ(rig.commands(), (Lines{"pause", "exit"}));
}

TEST(TplayerSession, AspectAndVolumeKeys) {
    SessionRig rig;
    // With no video size known yet, the first toggle switches to full screen.
    rig.key_at(300, PlayerKey::ToggleAspect);
    // Info received while in full screen changes no window; the size is kept for the next toggle.
    rig.info_at(400, R"({"width":720,"height":576,"duration":5})");  // stored only: full screen
    // The second toggle uses the stored 720x576 to send the letterbox window.
    rig.key_at(1000, PlayerKey::ToggleAspect);
    // Volume keys go to step_volume, never to the player's FIFO.
    rig.key_at(1100, PlayerKey::VolumeUp);
    rig.at(1150, [&] { rig.volume = "3/7 (42%)"; });
    rig.key_at(1200, PlayerKey::VolumeDown);
    rig.key_at(1300, PlayerKey::Exit);
    test::StderrCapture log;
    (void)rig.run();
    EXPECT_EQ(rig.commands(), (Lines{"full", "win 32 0 960 768", "exit"}));
    EXPECT_EQ(log.lines("[Player] Switching"), (Lines{"[Player] Switching to Full Screen (Stretch 4:3)",
                                                      "[Player] Switching to Letterbox: win 32 0 960 768"}));
    EXPECT_EQ(rig.device, (Lines{"alpha on", "audio", "volume up", "volume down", "alpha off"}));
}

// What the canvas and the key state were at the end of one pass.
struct PassView {
    // The fake clock time at which the pass ended.
    SessionClock::time_point at;
    std::optional<std::string> osd_text;
    SessionClock::time_point osd_set_at;
    SessionClock::time_point overlay_until;
    bool overlay_shown;  // the top bar is on the canvas
    bool message_shown;  // the message box is on the canvas
};

TEST(TplayerSession, EachKeySetsItsMessageAndOverlayTime) {
    using enum PlayerKey;
    struct Case {
        std::vector<PlayerKey> keys;  // pressed 500 ms apart, the first at 500 ms
        bool on_console;              // "/dev/fb0" exists, so the mixer is asked for the volume
        const char* message;          // the message after the last key; nullptr: none
        size_t set_by;                // the key that set it
        int overlay_ms;               // how long the overlay stays after the last key
        const char* device_independent_message = nullptr;  // that build asks the mixer everywhere
    };
    // set_by is the index of the key whose pass set the message, e.g. 1 for the second
    // ToggleAspect, pressed at 1000 ms.
    const Case cases[] = {
        {{FastForward}, false, "▶▶ +10 GIÂY", 0, 3000},
        {{Rewind}, false, "◀◀ -10 GIÂY", 0, 3000},
        {{VolumeUp}, false, "🔊 ÂM LƯỢNG +", 0, 2500, "🔊 ÂM LƯỢNG: 3/7 (42%)"},
        {{VolumeDown}, false, "🔉 ÂM LƯỢNG -", 0, 2500, "🔉 ÂM LƯỢNG: 3/7 (42%)"},
        {{VolumeUp}, true, "🔊 ÂM LƯỢNG: 3/7 (42%)", 0, 2500},
        {{VolumeDown}, true, "🔉 ÂM LƯỢNG: 3/7 (42%)", 0, 2500},
        {{ToggleAspect}, false, "TỈ LỆ: TOÀN MÀN HÌNH (4:3)", 0, 3000},
        {{ToggleAspect, ToggleAspect}, false, "TỈ LỆ: 16:9 CHUẨN (LETTERBOX)", 1, 3000},
        {{TogglePause, TogglePause}, false, nullptr, 0, 3500},
        {{FastForward, TogglePause, TogglePause}, false, "▶▶ +10 GIÂY", 0, 3500},  // pausing keeps the message
    };
    for (const Case& c : cases) {
        SessionRig rig;
        SCOPED_TRACE(::testing::Message() << "last key " << static_cast<int>(c.keys.back()) << " of "
                                          << c.keys.size() << (c.on_console ? ", on the console" : ""));
        // Fake mixer tools on PATH: tinymix prints 3 and amixer succeeds without output.
        rig.write_script("bin/tinymix", "echo 3\n");
        rig.write_script("bin/amixer", "exit 0\n");
        DisplayAudioSetup setup = DisplayAudioSetup::console();
        // On the console an empty fb0 file exists; otherwise the path points to nothing.
        setup.framebuffer_device = c.on_console ? rig.dir.write("fb0", "") : rig.dir.file("no-fb0");
        // Swaps the rig's recorders for the real volume functions, so the displayed volume text
        // comes from the fake mixers.
        rig.env.step_volume = [setup](bool louder) { step_volume(louder, setup); };
        rig.env.volume_text = [setup] { return volume_text(setup); };
        std::vector<PassView> passes;
        // Samples pixel (1000, 3) inside the top bar and pixel (512, 358) inside the message box,
        // as index y * 1024 + x, comparing them with the colors those boxes are drawn in.
        rig.env.after_pass = [&](const PlayerSession& s) {
            passes.push_back({rig.now, s.osd_text, s.osd_set_at, s.overlay_until,
                              rig.fb.pixels[3 * 1024 + 1000] == 0xD0141414u,
                              rig.fb.pixels[358 * 1024 + 512] == 0xE81E1E1Eu});
        };
        // Key i is pressed at 500 * (i + 1) ms, so the last key falls at 500 times the number of
        // keys.
        for (size_t i = 0; i < c.keys.size(); ++i) rig.key_at(500 * static_cast<int>(i + 1), c.keys[i]);
        const int last = 500 * static_cast<int>(c.keys.size());
        // Exit comes 300 ms after the overlay deadline, so passes after the deadline are recorded
        // too.
        rig.key_at(last + c.overlay_ms + 300, Exit);
        (void)rig.run();

        // A key is handled by the first pass at or after the moment it was pressed.
        const auto handled = [&](int ms) {
            return std::find_if(passes.begin(), passes.end(),
                                [&](const PassView& p) { return p.at - rig.start >= milliseconds(ms); });
        };
        const auto after_last = handled(last);
        ASSERT_NE(after_last, passes.end());
        // Example: VolumeUp off the console expects "🔊 ÂM LƯỢNG +", but a device-independent build
        // expects "🔊 ÂM LƯỢNG: 3/7 (42%)".
        const char* message = config::kDeviceIndependent && c.device_independent_message != nullptr
                                  ? c.device_independent_message
                                  : c.message;
        EXPECT_EQ(after_last->osd_text, message ? std::optional<std::string>(message) : std::nullopt);
        // The deadline is measured from the pass that handled the last key, not from the press
        // time.
        EXPECT_EQ(after_last->overlay_until - after_last->at, milliseconds(c.overlay_ms));
        // The overlay stays up until that deadline, even when the start's own would last longer,
        // and is cleared by the first pass after it.
        for (auto p = after_last; p != passes.end(); ++p) {
            EXPECT_EQ(p->overlay_shown, p->at < after_last->overlay_until) << (p->at - rig.start).count();
        }
        // The message box shows for 1.5 s from the pass that set it.
        const auto set = message ? handled(500 * static_cast<int>(c.set_by + 1)) : after_last;
        if (message) {
            EXPECT_EQ(after_last->osd_set_at, set->at);
        }
        for (auto p = set; p != passes.end(); ++p) {
            // The box is on the canvas exactly while the pass time is before set time + 1500 ms.
            EXPECT_EQ(p->message_shown, message && p->at < set->at + 1500ms) << (p->at - rig.start).count();
        }
    }
}

TEST(TplayerSession, CompletedEndsWithTheLastAcceptedPosition) {
    struct Case {
        Lines docs;
        PlaybackResult result;
    };
    // The first case reports 0 s, not the 9000 ms of the completed document. In the second, 1999
    // ms gives 1 s; the null status and the 7000.5 position fail to parse; and the negative
    // duration leaves the duration at 0.
    const Case cases[] = {
        {{R"({"status":"completed","position":9000,"duration":9000})"}, {0, PlaybackAction::NextEpisode, 0}},
        {{R"({"status":"playing","position":1999,"duration":-1500})", R"({"status":null,"position":5000})",
          R"({"status":"playing","position":7000.5})", R"({"status":"completed","position":9000})"},
         {1, PlaybackAction::NextEpisode, 0}},
    };
    for (const Case& c : cases) {
        SessionRig rig;
        // Documents land at 600, 900, 1200 ms and so on, after the session has started.
        int t = 300;
        for (const std::string& doc : c.docs) rig.status_at(t += 300, doc);
        test::StderrCapture log;
        EXPECT_EQ(rig.run(), c.result);
        EXPECT_EQ(log.lines("[Player] Playback completed").size(), 1u);
    }
}

TEST(TplayerSession, PlayerThatQuitsIsNotWaitedFor) {
    // The player exits with status 3 at once, before reading any command.
    SessionRig rig(kQuittingPlayer);
    test::StderrCapture log;
    EXPECT_EQ(rig.run(), PlaybackResult{});
    EXPECT_EQ(log.lines("[Player] tplayerslave playback ended"),
              Lines{"[Player] tplayerslave playback ended with status: exit status: 3"});
    // No 100 ms wait is spent waiting for a player that has already ended.
    EXPECT_EQ(rig.sleeps[100], 0);
    EXPECT_EQ(rig.commands(), Lines{});  // "exit" found no reader and was dropped
    // Cleanup still calls killall even though the player has gone.
    EXPECT_EQ(rig.calls(), Lines{"killall -15 tplayerslave"});
}

TEST(TplayerSession, StubbornPlayerIsKilled) {
    SessionRig rig(kStubbornPlayer);
    rig.key_at(300, PlayerKey::Exit);
    EXPECT_EQ(rig.run(), PlaybackResult{});
    // Twenty 100 ms waits after "exit" pass before the termination signal goes to the player's own
    // pid.
    EXPECT_EQ(rig.sleeps[100], 20);
    const Lines calls = rig.calls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1].rfind("kill -15 ", 0), 0u);
    // "kill -15 " is 9 characters, so the rest is the pid.
    const pid_t pid = std::stoi(calls[1].substr(9));
    // The kill signal ends it and a background reaper collects it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(::kill(pid, 0), -1);
    // Exactly one "exit" line reached the player.
    EXPECT_EQ(count_of(rig.commands(), "exit"), 1u);
}

// True once `pid` has ended and waits to be reaped.
bool is_zombie(pid_t pid) {
    // A pid with no stat file reads as empty and so counts as not a zombie.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    // The state letter follows the last ')', because the command name inside parentheses may
    // itself contain ')' or spaces.
    const size_t end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end + 1, 3, " Z ") == 0;
}

TEST(TplayerSession, PlayerEndingDuringTheLastWaitStillGetsTheTerminationRequest) {
    // The player writes its pid first, so the test can kill it.
    SessionRig rig(std::string("echo $$ > \"$DIR/pid\"\n") + kStubbornPlayer);
    rig.key_at(300, PlayerKey::Exit);
    int stop_waits = 0;
    // Wraps the rig's sleep: on the fifteenth 100 ms wait the player is killed and left unreaped,
    // then the usual advance runs.
    rig.env.sleep = [&](milliseconds d) {
        // The player dies during the fifteenth wait after "exit", unseen until the next test.
        if (d == 100ms && ++stop_waits == 15) {
            const pid_t pid = std::stoi(read_file(rig.dir.file("pid")).value_or("0"));
            ASSERT_GT(pid, 0);
            ::kill(pid, SIGKILL);
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!is_zombie(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        }
        rig.advance(d);
    };
    EXPECT_EQ(rig.run(), PlaybackResult{});
    const std::string pid = split_lines(read_file(rig.dir.file("pid")).value_or("")).at(0);
    // The termination request still goes to the dead pid, after killall.
    EXPECT_EQ(rig.calls(), (Lines{"killall -15 tplayerslave", "kill -15 " + pid}));
    EXPECT_EQ(rig.sleeps[100], 15);  // the exit is seen on the first test after the request
}

// A player path that does not exist falls back to ffplay once, except in a device-independent
// build, which logs an error instead. Either way nothing is killed and no control folder is
// created.
TEST(TplayerSession, MissingOrBrokenPlayer) {
    {
        SessionRig rig;
        rig.env.player_path = rig.dir.file("bin/none");
        test::StderrCapture log;
        EXPECT_EQ(rig.run(), PlaybackResult{});
        if constexpr (config::kDeviceIndependent) {
            EXPECT_EQ(rig.ffplay_calls, 0);
            EXPECT_EQ(log.lines("[Player]"), Lines{"[Player] Error: Neither mpv nor tplayerslave found on device!"});
        } else {
            EXPECT_EQ(rig.ffplay_calls, 1);
            EXPECT_EQ(log.lines("[Player]"), Lines{"[Player] Notice: Neither mpv nor tplayerslave found on device. "
                                                   "Falling back to ffplay."});
        }
        EXPECT_EQ(rig.calls(), Lines{});
        EXPECT_FALSE(path_exists(rig.ctl));
    }
    {
        // Mode 0644 makes the player exist but fail to spawn with EACCES.
        SessionRig rig;
        ::chmod(rig.env.player_path.c_str(), 0644);
        test::StderrCapture log;
        EXPECT_EQ(rig.run(), PlaybackResult{});
        EXPECT_EQ(log.lines("[Player] Failed"),
                  Lines{"[Player] Failed to spawn tplayerslave: Permission denied (os error 13)"});
        // The display and audio setup still runs and the alpha is still switched off.
        EXPECT_EQ(rig.device, (Lines{"alpha on", "audio", "alpha off"}));
        // Pixel (0, 0) stays opaque black and pixel (0, 200) stays fully transparent.
        EXPECT_EQ(rig.fb.pixels[0], 0xFF000000u);  // the start canvas stays
        EXPECT_EQ(rig.fb.pixels[200 * 1024], 0x00000000u);
    }
}

TEST(PlayerCommand, WritesOneLineOrDrops) {
    test::TempDir dir;
    const std::string cmd = dir.file("cmd");
    // Without a "cmd" file nothing is written and no file is created.
    send_player_command("pause", dir.path(), 100ms);  // no "cmd": nothing, nothing created
    EXPECT_FALSE(path_exists(cmd));

    ASSERT_EQ(::mkfifo(cmd.c_str(), 0666), 0);
    const auto t0 = std::chrono::steady_clock::now();
    // A FIFO with no reader makes the command be dropped, and the call returns well within 2 s.
    send_player_command("pause", dir.path(), 200ms);  // no reader: dropped after the wait
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);

    // Opening non-blocking does not wait for a writer, and the FIFO then keeps both lines until
    // they are read.
    const int reader = ::open(cmd.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    send_player_command("seek 6", dir.path(), 200ms);
    send_player_command("exit", dir.path(), 200ms);
    char buf[64] = {};
    // Each command arrives as its own line in send order: 12 bytes, within the 64-byte buffer.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(::read(reader, buf, sizeof buf))), "seek 6\nexit\n");
    ::close(reader);

    ::unlink(cmd.c_str());
    // With a regular file, "full\n" overwrites its first 5 bytes without truncating it, leaving
    // "full\n56789".
    dir.write("cmd", "0123456789");
    send_player_command("full", dir.path(), 0ms);
    EXPECT_EQ(read_file(cmd), "full\n56789");
}

TEST(PlayerRecords, StatusAndInfoDocuments) {
    struct Case {
        const char* doc;
        bool ok;
        PlayerStatus status;
    };
    // Unknown keys and nested values are skipped, and arrays are read by position. A null status,
    // a fractional position, trailing text, a volume above the 32-bit range, a duplicated key and
    // an empty text are all rejected.
    const Case cases[] = {
        {R"({"status":"playing","duration":5000,"position":1000,"volume":3,"audiotrack":1})", true,
         {"playing", 5000, 1000, 3, 1}},
        {R"({"position":1000,"other":{"a":[1,2]}})", true, {"", 0, 1000, 0, 0}},
        {R"(["paused",10])", true, {"paused", 10, 0, 0, 0}},
        {R"([])", true, {}},
        {R"({"status":null})", false, {}},
        {R"({"position":1.5})", false, {}},
        {R"({"position":1}x)", false, {}},
        {R"({"volume":3000000000})", false, {}},
        {R"({"status":"a","status":"b"})", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        Result<PlayerStatus> r = parse_player_status(c.doc);
        ASSERT_EQ(r.ok(), c.ok) << c.doc;
        if (!c.ok) continue;
        EXPECT_EQ(r->status, c.status.status) << c.doc;
        EXPECT_EQ(r->duration, c.status.duration) << c.doc;
        EXPECT_EQ(r->position, c.status.position) << c.doc;
        EXPECT_EQ(r->volume, c.status.volume) << c.doc;
        EXPECT_EQ(r->audiotrack, c.status.audiotrack) << c.doc;
    }
    // Info arrays give width then height; the third value does not stop the parse.
    Result<VideoInfo> info = parse_video_info(R"([1920,1080,60000])");
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->width, 1920);
    EXPECT_EQ(info->height, 1080);
    EXPECT_FALSE(parse_video_info(R"({"width":"1920"})").ok());
}

TEST(PlayerWindow, FitsTheVideoToTheScreen) {
    struct Case {
        int32_t sw, sh, vw, vh;
        VideoWindow w;
    };
    // Example: 1920x1080 on 1024x768 has height 1024 * 1080 / 1920 = 576 and y = (768 - 576) / 2 =
    // 96; 640x480 on 1280x720 has width 720 * 4 / 3 = 960 and x = 160.
    const Case cases[] = {
        {1024, 768, 1920, 1080, {0, 96, 1024, 576}},
        {1024, 768, 720, 576, {32, 0, 960, 768}},
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},
        {1280, 720, 1920, 1080, {0, 0, 1280, 720}},
        {1280, 720, 640, 480, {160, 0, 960, 720}},
        {1024, 768, 2390, 1000, {0, 170, 1024, 428}},  // 428.45 rounds to 428; (768-428)/2 = 170
        {1024, 768, 1000, 1999, {320, 0, 384, 768}},   // 384.19 rounds to 384
        {1024, 768, 999, 1000, {128, 0, 766, 768}},    // 767.2 rounds to 767, even 766; (1024-766)/2 = 129, even 128
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_video_window(c.sw, c.sh, c.vw, c.vh), c.w) << c.vw << "x" << c.vh;
    }
}

}  // namespace
}  // namespace zr
