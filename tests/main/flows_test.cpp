/*
 * Tests play_from_detail, resume_history_entry and the test-play launch mode with a ScriptedPlayer
 * in place of the shell's play callback. Each playback records its arguments and whether the
 * service's paused flag was set, queues a press, and returns the next scripted result. The
 * result's action decides whether the flow goes on to the next or the previous episode of the same
 * server. Afterwards the tests check the episode reached, the history file, the history row on
 * Home, the status frames and the "[Native]" log lines.
 */
#include "main/flows.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "main/automation.h"
#include "ui/history_row.h"
#include "shell_fixture.h"

namespace zr {
namespace {

using test::ShellFixture;
using test::StderrCapture;
using Lines = std::vector<std::string>;

// A player that records each call and answers from a script of results; while it "plays" it checks
// the poster pause and queues a press, as a user pressing buttons meanwhile would.
struct ScriptedPlayer {
    // What one playback was asked for, plus whether downloads were paused at that moment.
    struct Call {
        std::string url, title, subtitle;
        std::optional<int64_t> resume_secs;
        bool paused;
    };

    // The callback captures this and f by reference, so both must outlive the flow; calls beyond
    // the script get a default PlaybackResult, which in these tests plays no further episode.
    ScriptedPlayer(ShellFixture& f, std::vector<PlaybackResult> results) : results_(std::move(results)) {
        f.shell.play = [this, &f](Framebuffer&, std::string_view url, std::string_view title,
                                  std::string_view subtitle, std::optional<int64_t> resume_secs) {
            // The flag is read with acquire ordering, matching the release store used for it
            // elsewhere in these tests.
            calls.push_back({std::string(url), std::string(title), std::string(subtitle), resume_secs,
                             f.service->paused->load(std::memory_order_acquire)});
            // A press queued during each playback, which the flow must drop.
            f.press({Button::Down});
            // calls.size() already counts this call, so its result is results_[size - 1].
            return calls.size() <= results_.size() ? results_[calls.size() - 1] : PlaybackResult{};
        };
    }

    std::vector<Call> calls;

private:
    std::vector<PlaybackResult> results_;
};

Episode episode(uint32_t number, const std::string& server) {
    return {number, "Tập " + std::to_string(number), "http://cdn.test/" + server + "/" + std::to_string(number),
            server};
}

// A title with three episodes on "Alpha" and one on "Beta", opened on the Detail screen.
void open_detail(ShellFixture& f, size_t server_index, size_t episode_index) {
    MovieDetail d;
    d.id = "m1";
    d.title = "Phim Một";
    d.slug = "phim-mot";
    d.backdrop = "http://img.test/back.jpg";
    // The episode index counts within one server, so Alpha's index 2 is episode 3 even though it
    // is fourth in the list.
    d.episodes = {episode(1, "Alpha"), episode(2, "Alpha"), episode(1, "Beta"), episode(3, "Alpha")};
    f.app.detail = d;
    f.app.screen = Screen::Detail;
    f.app.server_index = server_index;
    f.app.episode_index = episode_index;
}

// Fields are position, action and duration, as the history checks below show: 300 s of 1400 for
// kNext.
constexpr PlaybackResult kNext{300, PlaybackAction::NextEpisode, 1400};
constexpr PlaybackResult kPrev{20, PlaybackAction::PrevEpisode, 1400};

// From Alpha episode 1, three NextEpisode results play episodes 1, 2 and 3; at 3 there is no
// fourth, so the flow logs the last-episode line and stays on index 2. Downloads are paused during
// every playback and resumed afterwards.
TEST(Flows, NextEpisodeRunsOnToTheLastOfTheServer) {
    ShellFixture f;
    open_detail(f, 0, 0);
    record_history_progress(f.shell.history_path, "m1", "Phim Một", "p", "Alpha", 1, "Tập 1", "u", 0, 1400);
    update_history_row(f.app, load_history(f.shell.history_path));
    // Row 1 is selected so the test can check that replacing the history row keeps the selection.
    f.app.current_row = 1;
    const size_t rows_before = f.app.rows.size();
    ScriptedPlayer player(f, {kNext, kNext, kNext});
    StderrCapture log;
    play_from_detail(f.shell, f.app);

    ASSERT_EQ(player.calls.size(), 3u);
    EXPECT_EQ(player.calls[0].url, "http://cdn.test/Alpha/1");
    EXPECT_EQ(player.calls[0].title, "Phim Một");
    EXPECT_EQ(player.calls[0].subtitle, "Tập 1 [Alpha]");
    EXPECT_EQ(player.calls[0].resume_secs, 0);  // a recorded position of 0 is still a position
    // The title's entry now names episode 1, so episode 2 starts from the top.
    EXPECT_EQ(player.calls[1].resume_secs, std::nullopt);
    EXPECT_EQ(player.calls[2].url, "http://cdn.test/Alpha/3");
    for (const auto& c : player.calls) EXPECT_TRUE(c.paused);
    EXPECT_FALSE(f.service->paused->load());

    EXPECT_EQ(f.app.episode_index, 2u);
    EXPECT_EQ(f.app.screen, Screen::Detail);
    EXPECT_EQ(f.app.status, "");
    EXPECT_FALSE(f.shell.input.try_recv());  // presses made during the playbacks are dropped
    EXPECT_EQ(log.lines("[Native]"), (Lines{"[Native] Playing episode: Phim Một [Alpha] - Tập 1",
                                            "[Native] Playing episode: Phim Một [Alpha] - Tập 2",
                                            "[Native] Playing episode: Phim Một [Alpha] - Tập 3",
                                            "[Native] Reached last episode in server."}));
    EXPECT_EQ(log.lines("[CinaroService]").size(), 6u);

    // Each status frame named its episode before the player started.
    ASSERT_GE(f.frames.size(), 3u);
    EXPECT_EQ(f.frames[0].status, "Đang mở phát: Phim Một - Tập 1...");

    // The title keeps one history entry, updated by the last playback: episode 3 at 300 s of 1400.
    const std::vector<HistoryItem> history = load_history(f.shell.history_path);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].episode_number, 3u);
    EXPECT_EQ(history[0].last_pos_secs, 300);
    EXPECT_EQ(history[0].duration_secs, 1400);
    EXPECT_EQ(history[0].poster_url, "http://img.test/back.jpg");  // no thumbnail: the backdrop
    EXPECT_EQ(history[0].server_name, "Alpha");
    ASSERT_EQ(f.app.rows.size(), rows_before);  // the history row existed already and was replaced
    EXPECT_TRUE(f.app.rows[0].is_history);
    EXPECT_EQ(f.app.current_row, 1u);
}

TEST(Flows, PreviousEpisodeStopsAtTheFirst) {
    ShellFixture f;
    open_detail(f, 7, 1);  // a server index past the end selects the last server... which has one episode
    ScriptedPlayer none(f, {});
    play_from_detail(f.shell, f.app);
    EXPECT_TRUE(none.calls.empty());  // Beta has no second episode: nothing plays
    EXPECT_EQ(f.app.status, "");

    // From Alpha index 1, PrevEpisode plays episode 1; the second PrevEpisode at index 0 logs the
    // first-episode line and plays nothing more.
    open_detail(f, 0, 1);
    ScriptedPlayer player(f, {kPrev, kPrev});
    StderrCapture log;
    play_from_detail(f.shell, f.app);
    ASSERT_EQ(player.calls.size(), 2u);
    EXPECT_EQ(player.calls[1].url, "http://cdn.test/Alpha/1");
    EXPECT_EQ(f.app.episode_index, 0u);
    EXPECT_EQ(log.lines("[Native] Already"), Lines{"[Native] Already at first episode."});
}

// With no history row yet, the first playback inserts one on top, so the row count grows by one
// while current_row keeps its number 2.
TEST(Flows, HistoryRowAppearsOnTopAfterTheFirstPlayback) {
    ShellFixture f;
    open_detail(f, 1, 0);
    f.app.current_row = 2;
    const size_t rows_before = f.app.rows.size();
    ASSERT_FALSE(f.app.rows.empty() || f.app.rows[0].is_history);
    ScriptedPlayer player(f, {PlaybackResult{}});
    play_from_detail(f.shell, f.app);
    ASSERT_EQ(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0].subtitle, "Tập 1 [Beta]");
    ASSERT_EQ(f.app.rows.size(), rows_before + 1);
    EXPECT_TRUE(f.app.rows[0].is_history);
    EXPECT_EQ(f.app.current_row, 2u);
    EXPECT_EQ(load_history(f.shell.history_path)[0].play_url, "http://cdn.test/Beta/1");
}

// A resume plays exactly the entry's URL from its saved 610 s; even with a NextEpisode result it
// plays once and stays on Home, and the entry takes the returned 300 s while keeping episode 4.
TEST(Flows, ResumeNeverGoesOnToAnotherEpisode) {
    ShellFixture f;
    const HistoryItem entry{"m9", "Phim Chín", "http://img.test/p.jpg", "Beta", 4, "Tập 4",
                            "http://cdn.test/Beta/4", 610, 1500, 0};
    ScriptedPlayer player(f, {kNext});
    StderrCapture log;
    resume_history_entry(f.shell, f.app, entry);
    ASSERT_EQ(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0].url, "http://cdn.test/Beta/4");
    EXPECT_EQ(player.calls[0].title, "Phim Chín");
    EXPECT_EQ(player.calls[0].subtitle, "Tập 4 [Beta]");
    EXPECT_EQ(player.calls[0].resume_secs, 610);
    EXPECT_TRUE(player.calls[0].paused);
    EXPECT_EQ(log.lines("[Native]"), Lines{"[Native] Resuming history: Phim Chín - Tập 4 at 610s"});
    EXPECT_EQ(f.frames.at(0).status, "Đang tiếp tục phát: Phim Chín - Tập 4...");
    EXPECT_EQ(f.app.status, "");
    EXPECT_EQ(f.app.screen, Screen::Home);
    EXPECT_FALSE(f.shell.input.try_recv());
    const std::vector<HistoryItem> history = load_history(f.shell.history_path);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].last_pos_secs, 300);
    EXPECT_EQ(history[0].episode_number, 4u);
    EXPECT_TRUE(f.app.rows[0].is_history);
}

// Test play runs the URL once with a fixed title and subtitle and no resume position, returns
// true, never writes the requested screenshot and records no history.
TEST(Flows, TestPlaybackPlaysOnceAndEndsTheProgram) {
    ShellFixture f;
    ScriptedPlayer player(f, {kNext});
    LaunchOptions options;
    options.test_play = "http://cdn.test/trailer.mp4";
    options.screenshot = f.cache.file("never.png");
    StderrCapture log;
    EXPECT_TRUE(run_automation_modes(options, f.shell, f.app));
    ASSERT_EQ(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0].title, "Test Playback");
    EXPECT_EQ(player.calls[0].subtitle, "Trailer / Video Stream");
    EXPECT_EQ(player.calls[0].resume_secs, std::nullopt);
    EXPECT_TRUE(player.calls[0].paused);  // the fixture holds downloads back; the mode leaves the flag alone
    EXPECT_EQ(log.lines("[Native]"), (Lines{"[Native] Launching test playback for: http://cdn.test/trailer.mp4",
                                            "[Native] Test playback session ended."}));
    EXPECT_FALSE(path_exists(*options.screenshot));
    EXPECT_TRUE(load_history(f.shell.history_path).empty());
}

}  // namespace
}  // namespace zr
