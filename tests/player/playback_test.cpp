/*
 * Tests how play_video picks and starts a player for a stream URL. The steps covered are the
 * signed-URL request to the backend for stream-host URLs, the https-to-http rewrite, the banner
 * and resume log lines, and the fallback from mpv to the hardware session or ffplay. PlayerFixture
 * points every console player path at a temporary folder, where each player is absent until
 * install() writes it. It also puts fake programs on PATH and replaces the hardware session with a
 * lambda that records its arguments and returns a fixed result. A test therefore tells which path
 * ran from the program calls and the returned value. Several expectations differ with
 * config::kDeviceIndependent.
 */
#include "player/playback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cinaro/cinaro_fixtures.h"
#include "common/config.h"
#include "common/text.h"

namespace zr {
namespace {

using test::FakePrograms;
using test::StderrCapture;
using Args = std::vector<std::string>;

// The options mpv gets before anything else; mpv_args appends a test's tail, such as a start
// option and the URL.
const Args kMpvOptions{"--fs", "--vo=gpu", "--hwdec=auto", "--force-window=yes", "--demuxer-max-bytes=32M"};

Args mpv_args(const Args& tail) {
    Args args = kMpvOptions;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

// Fake players on PATH, the console's player paths in a temporary folder (all absent until a test
// makes them), and a hardware session that records its calls.
struct PlayerFixture {
    // One call of the hardware session, with the arguments as it received them.
    struct SessionCall {
        std::string url, title, subtitle;
        std::optional<int64_t> resume_secs;
    };

    PlayerFixture() {
        setup.backend_url = "http://backend.test";
        setup.stream_host = "stream.vsmov.test";
        setup.system_mpv = dev.file("usr-bin-mpv");
        setup.sdcard_mpv = dev.file("sdcard-mpv");
        setup.hardware_player = dev.file("tplayerslave");
        // The session's result {42, NextEpisode, 1300} sets a session run apart from the default
        // PlaybackResult{} that the other players give back.
        setup.hardware_session = [this](Framebuffer&, std::string_view url, std::string_view title,
                                         std::string_view subtitle, std::optional<int64_t> resume_secs) {
            sessions.push_back({std::string(url), std::string(title), std::string(subtitle), resume_secs});
            return PlaybackResult{42, PlaybackAction::NextEpisode, 1300};
        };
        // ffplay is on PATH in every fixture; mpv and curl exist only when a test adds them.
        tools.add("ffplay", "exit 0");
    }

    PlaybackResult play(std::string_view url, std::optional<int64_t> resume_secs = std::nullopt) {
        // Every play uses the same title and subtitle, so the banner and the ffplay window title
        // can be checked as fixed strings.
        return play_video(fb, url, "Phim", "Tập 1 [Server 1]", resume_secs, setup);
    }

    // A player file at `path` that runs (or, when `runnable` is false, cannot be run).
    static void install(const std::string& path, bool runnable) {
        // ASSERT_TRUE inside this void helper returns only from install, not from the calling
        // test.
        ASSERT_TRUE(write_file(path, "#!/bin/sh\nexit 0\n"));
        ::chmod(path.c_str(), runnable ? 0755 : 0644);
    }

    FakePrograms tools;
    test::TempDir dev;
    PlayerSetup setup;
    Framebuffer fb = Framebuffer::in_memory(8, 8);
    std::vector<SessionCall> sessions;
};

// A URL on the stream host makes a POST to the backend's /api/extract. The answer's URL is taken
// from a JSON object with a single string "url", or from a JSON array's string. An answer is
// ignored when it has a null or missing url, an empty array, a duplicate key, trailing text, a
// non-zero exit or no output, and the original URL is played instead. A taken URL still goes
// through the scheme rewrite, so cdn.test becomes http while the stream host keeps https. An empty
// "url" is taken and passed on unchanged.
TEST(Playback, SignedUrlRequestAndItsAnswers) {
    const std::string vsmov = "https://stream.vsmov.test/v/1/index.m3u8";
    struct Case {
        std::string curl;                       // the fake curl's behaviour
        std::optional<std::string> extracted;  // the URL of the answer, when it is taken
        std::string played;                     // what mpv gets
    };
    const Case cases[] = {
        {R"(printf '{"url":"https://stream.vsmov.test/v/1/index.m3u8?signature=abc","x":1}')",
         "https://stream.vsmov.test/v/1/index.m3u8?signature=abc",
         "https://stream.vsmov.test/v/1/index.m3u8?signature=abc"},
        {R"(printf '["https://cdn.test/a.m3u8"]')", "https://cdn.test/a.m3u8", "http://cdn.test/a.m3u8"},
        {R"(printf '{"url":""}')", "", ""},
        {R"(printf '{"url":null}')", std::nullopt, vsmov},
        {R"(printf '{}')", std::nullopt, vsmov},
        {R"(printf '[]')", std::nullopt, vsmov},
        {R"(printf '{"url":"a","url":"b"}')", std::nullopt, vsmov},
        {R"(printf '{"url":"a"} x')", std::nullopt, vsmov},
        {R"(printf 'Bad Gateway')", std::nullopt, vsmov},
        {R"(printf '{"url":"a"}'; exit 7)", std::nullopt, vsmov},
        {"exit 0", std::nullopt, vsmov},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curl);
        PlayerFixture f;
        f.tools.add("curl", c.curl);
        f.tools.add("mpv", "exit 0");
        StderrCapture log;
        // mpv runs in every case, so each play returns the default result.
        EXPECT_EQ(f.play(vsmov), PlaybackResult{});
        EXPECT_EQ(f.tools.calls("curl"),
                  (std::vector<Args>{{"-k", "-s", "-X", "POST", "http://backend.test/api/extract", "-H",
                                      "Content-Type: application/json", "-d", R"({"url":")" + vsmov + R"("})",
                                      "--connect-timeout", "4", "--max-time", "8"}}));
        // The log is compared only up to the first separator line; the banner lines after it are
        // checked elsewhere.
        Args expected{"[Player] VSMOV stream detected, requesting signed URL from backend /api/extract..."};
        if (c.extracted) expected.push_back("[Player] Extracted signed URL: " + *c.extracted);
        expected.push_back(std::string(50, '='));
        const Args lines = log.lines();
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(Args(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(expected.size())), expected);
        // mpv is always asked for "--version" first and only then given the options and URL.
        EXPECT_EQ(f.tools.calls("mpv"), (std::vector<Args>{{"--version"}, mpv_args({c.played})}));
    }
}

TEST(Playback, SignedUrlBodyIsJsonWhateverTheUrlHolds) {
    // Without quotes, backslashes or control characters the body is the plain template.
    EXPECT_EQ(extract_request_body("https://stream.vsmov.test/a b/ç.m3u8"),
              R"({"url":"https://stream.vsmov.test/a b/ç.m3u8"})");
    // A quote must not end the string early and let the URL add its own members.
    EXPECT_EQ(extract_request_body(R"(https://x/","admin":true,"y":")"),
              R"({"url":"https://x/\",\"admin\":true,\"y\":\""})");
    EXPECT_EQ(extract_request_body("a\\b\n\x01"), R"({"url":"a\\b\n\u0001"})");
}

// A URL that already carries a signature parameter is played as given, with no backend request.
TEST(Playback, UrlAlreadySignedMakesNoRequest) {
    PlayerFixture f;
    f.tools.add("curl", "printf '{\"url\":\"x\"}'");
    f.tools.add("mpv", "exit 0");
    f.play("https://stream.vsmov.test/v.m3u8?signature=1");
    EXPECT_TRUE(f.tools.calls("curl").empty());
    EXPECT_EQ(f.tools.calls("mpv")[1].back(), "https://stream.vsmov.test/v.m3u8?signature=1");
}

TEST(Playback, SchemeRewrite) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://cdn.test/a.m3u8", "http://cdn.test/a.m3u8"},
        {"https://cdn.test/p?u=https://other.test/b", "http://cdn.test/p?u=http://other.test/b"},
        {"https://cdn.vsmov.net/a.m3u8", "https://cdn.vsmov.net/a.m3u8"},
        {"https://cdn.test/a?src=vsmov", "https://cdn.test/a?src=vsmov"},
        {"HTTPS://cdn.test/a", "HTTPS://cdn.test/a"},
        {"http://cdn.test/p?u=https://x", "http://cdn.test/p?u=https://x"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(rewrite_stream_scheme(given), expected) << given;
}

// A resume time is logged whenever one is given, even 0 or -3. mpv gets "--start" only above 5
// seconds: 5 gives none and 6 gives "--start=6".
TEST(Playback, BannerAndResumeArguments) {
    struct Case {
        std::optional<int64_t> resume;
        Args mpv_tail;
        std::optional<std::string> resume_line;
    };
    const Case cases[] = {
        {std::nullopt, {"http://cdn.test/a"}, std::nullopt},
        {5, {"http://cdn.test/a"}, "[Player] Resume requested at: 5s"},
        {6, {"--start=6", "http://cdn.test/a"}, "[Player] Resume requested at: 6s"},
        {-3, {"http://cdn.test/a"}, "[Player] Resume requested at: -3s"},
        {0, {"http://cdn.test/a"}, "[Player] Resume requested at: 0s"},
    };
    for (const Case& c : cases) {
        PlayerFixture f;
        f.tools.add("mpv", "exit 3");  // an exit status is never looked at
        StderrCapture log;
        EXPECT_EQ(f.play("https://cdn.test/a", c.resume), PlaybackResult{});
        // The banner: a separator, the title line, the resume line if any, the stream URL after
        // rewriting, a second separator, then the spawn and end lines.
        Args expected{std::string(50, '='), "[Player] Launching playback for 'Phim' - 'Tập 1 [Server 1]'"};
        if (c.resume_line) expected.push_back(*c.resume_line);
        expected.insert(expected.end(), {"[Player] Stream URL: http://cdn.test/a", std::string(50, '='),
                                         "[Player] Spawning MPV: mpv", "[Player] MPV playback ended."});
        EXPECT_EQ(log.lines(), expected);
        EXPECT_EQ(f.tools.calls("mpv"), (std::vector<Args>{{"--version"}, mpv_args(c.mpv_tail)}));
    }
}

// With both mpv files installed and none on PATH, the SD card copy is chosen over the system one,
// its full path is logged, and the session is not run.
TEST(Playback, MpvProgramChoice) {
    PlayerFixture f;  // no mpv on PATH: the installed files make it available
    PlayerFixture::install(f.setup.system_mpv, true);
    PlayerFixture::install(f.setup.sdcard_mpv, true);
    StderrCapture log;
    f.play("http://cdn.test/a");
    EXPECT_EQ(log.lines("[Player] Spawning"), Args{"[Player] Spawning MPV: " + f.setup.sdcard_mpv});
    EXPECT_TRUE(f.sessions.empty());
}

// Without mpv, the device-independent build runs the session. Otherwise ffplay runs with the title
// "[ZR-Cinaro] title - subtitle" and "-ss 6" for the resume time, and nothing is logged as failed.
TEST(Playback, NeitherPlayerGoesToFfplayOrTheSession) {
    PlayerFixture f;
    StderrCapture log;
    const PlaybackResult r = f.play("http://cdn.test/a", 6);
    if constexpr (config::kDeviceIndependent) {
        EXPECT_EQ(r, (PlaybackResult{42, PlaybackAction::NextEpisode, 1300}));
        ASSERT_EQ(f.sessions.size(), 1u);
        EXPECT_TRUE(f.tools.calls("ffplay").empty());
    } else {
        EXPECT_EQ(r, PlaybackResult{});
        EXPECT_TRUE(f.sessions.empty());
        EXPECT_EQ(f.tools.calls("ffplay"), (std::vector<Args>{{"-autoexit", "-window_title",
                                                                "[ZR-Cinaro] Phim - Tập 1 [Server 1]", "-ss", "6",
                                                                "http://cdn.test/a"}}));
        EXPECT_EQ(log.lines("[Player] ").back(), "[Player] FFplay playback ended.");
        EXPECT_TRUE(log.lines("[Player] Failed").empty());
    }
}

// The session gets the rewritten http URL, both titles and the resume time unchanged, and its
// result is returned as is.
TEST(Playback, HardwarePlayerAloneRunsTheSession) {
    PlayerFixture f;
    PlayerFixture::install(f.setup.hardware_player, true);
    const PlaybackResult r = f.play("https://cdn.test/a", 77);
    EXPECT_EQ(r, (PlaybackResult{42, PlaybackAction::NextEpisode, 1300}));
    ASSERT_EQ(f.sessions.size(), 1u);
    EXPECT_EQ(f.sessions[0].url, "http://cdn.test/a");
    EXPECT_EQ(f.sessions[0].title, "Phim");
    EXPECT_EQ(f.sessions[0].subtitle, "Tập 1 [Server 1]");
    EXPECT_EQ(f.sessions[0].resume_secs, 77);
    EXPECT_TRUE(f.tools.calls("ffplay").empty());
}

// A mode of 0644 makes the spawn fail with a permission error (os error 13). The fallback message
// and target differ with the build and with whether the hardware player is installed; without it
// the non-device-independent build ends in ffplay.
TEST(Playback, MpvThatCannotStartFallsBack) {
    for (const bool hardware : {false, true}) {
        PlayerFixture f;
        PlayerFixture::install(f.setup.system_mpv, false);  // present, so available, but not runnable
        if (hardware) PlayerFixture::install(f.setup.hardware_player, true);
        StderrCapture log;
        const PlaybackResult r = f.play("http://cdn.test/a");
        const Args failed = log.lines("[Player] Failed to spawn mpv");
        ASSERT_EQ(failed.size(), 1u);
        if constexpr (config::kDeviceIndependent) {
            EXPECT_EQ(failed[0], "[Player] Failed to spawn mpv (Permission denied (os error 13)). Falling back to "
                                 "tplayerslave.");
            EXPECT_EQ(f.sessions.size(), 1u);
        } else if (hardware) {
            EXPECT_EQ(failed[0], "[Player] Failed to spawn mpv (Permission denied (os error 13)). Falling back...");
            EXPECT_EQ(r.action, PlaybackAction::NextEpisode);
            EXPECT_EQ(f.sessions.size(), 1u);
            EXPECT_TRUE(f.tools.calls("ffplay").empty());
        } else {
            EXPECT_EQ(log.lines("[Player] ").back(), "[Player] FFplay playback ended.");
            EXPECT_EQ(f.tools.calls("ffplay").size(), 1u);
            EXPECT_EQ(r, PlaybackResult{});
        }
    }
}

// ffplay's exit status is not looked at, a 5-second resume adds no "-ss", and the spawn log lists
// only "-autoexit" and the URL. When ffplay cannot be found, the OS error is logged with an
// install hint, and the default result is still returned.
TEST(Playback, FfplayArgumentsAndStartFailure) {
    {
        FakePrograms tools;
        tools.add("ffplay", "exit 1");
        StderrCapture log;
        EXPECT_EQ(play_ffplay("http://cdn.test/a", "T", "S", 5), PlaybackResult{});
        EXPECT_EQ(tools.calls("ffplay"),
                  (std::vector<Args>{{"-autoexit", "-window_title", "[ZR-Cinaro] T - S", "http://cdn.test/a"}}));
        EXPECT_EQ(log.lines(), (Args{"[Player] Spawning FFplay: ffplay -autoexit http://cdn.test/a",
                                     "[Player] FFplay playback ended."}));
    }
    test::ScopedEnv path("PATH", "/nonexistent");
    StderrCapture log;
    EXPECT_EQ(play_ffplay("http://cdn.test/a", "T", "S", std::nullopt), PlaybackResult{});
    EXPECT_EQ(log.lines(), (Args{"[Player] Spawning FFplay: ffplay -autoexit http://cdn.test/a",
                                 "[Player] Failed to spawn ffplay (No such file or directory (os error 2)). Please "
                                 "install mpv or ffmpeg/ffplay."}));
}

// A URL beginning with "-" is refused before any player or session starts. The backend's answer is
// checked the same way, and play_ffplay refuses such a URL by itself.
TEST(Playback, UrlThatLooksLikeAnOptionStartsNoPlayer) {
    PlayerFixture f;
    f.tools.add("mpv", "exit 0");
    PlayerFixture::install(f.setup.hardware_player, true);
    StderrCapture log;
    EXPECT_EQ(f.play("--script=/tmp/evil.lua"), PlaybackResult{});
    EXPECT_TRUE(f.sessions.empty());
    EXPECT_TRUE(f.tools.calls("mpv").empty());
    EXPECT_EQ(log.lines("[Player] Refusing"),
              Args{"[Player] Refusing a stream URL that begins with \"-\": --script=/tmp/evil.lua"});

    // The backend's answer is checked too, and ffplay refuses on its own when the session calls it.
    PlayerFixture g;
    g.tools.add("curl", R"(printf '{"url":"-o/tmp/x"}')");
    g.tools.add("mpv", "exit 0");
    EXPECT_EQ(g.play("http://stream.vsmov.test/a"), PlaybackResult{});
    EXPECT_TRUE(g.tools.calls("mpv").empty());
    EXPECT_EQ(play_ffplay("-i", "T", "S", std::nullopt), PlaybackResult{});
    EXPECT_TRUE(g.tools.calls("ffplay").empty());
}

}  // namespace
}  // namespace zr
