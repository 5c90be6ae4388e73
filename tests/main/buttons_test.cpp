/*
 * Tests handle_button and apply_update_event against a ShellFixture's AppState. The cases cover
 * detail-grid moves sized by the framebuffer width, the Update screen's rules for leaving,
 * installing and ending, presses at the edges of Home, removal from history, the search keyboard,
 * and the status text each update event sets. handle_button returns true in these tests only for A
 * after a finished install, which ends the program; every other press returns false and acts on
 * the state in place.
 */
#include "main/buttons.h"

#include <gtest/gtest.h>

#include "main/main_loop.h"
#include "shell_fixture.h"

namespace zr {
namespace {

using test::ShellFixture;

// Gives count episodes with an empty server name, then one more on "Other", so server 0 holds
// count episodes and server 1 holds one; count 20 gives 21 episodes, 20 of them on server 0.
MovieDetail detail_with_episodes(int count) {
    MovieDetail d;
    d.id = "d";
    d.title = "T";
    for (int i = 1; i <= count; ++i) d.episodes.push_back(Episode{static_cast<uint32_t>(i), std::to_string(i), "u", {}});
    d.episodes.push_back(Episode{1, "1", "u", "Other"});
    return d;
}

// The grid has 7 columns at width 1024 and 9 at 1280, and Down adds one row of columns while the
// index stays in the list: at 1024 it goes 0, 7, 14, and 21 would pass index 19, so it stays at
// 14; at 1280 it goes 0, 9, 18. R1 moves to the next server and resets the episode index, stops at
// the last server, and Right on a one-episode list stays at 0.
TEST(Buttons, DetailGridMovesByTheColumnsOfTheScreen) {
    for (const auto& [width, cols] : {std::pair{1024u, 7u}, std::pair{1280u, 9u}}) {
        ShellFixture f(width, 720);
        f.app.detail = detail_with_episodes(20);
        f.app.screen = Screen::Detail;
        handle_button(f.shell, f.app, Button::Down);
        EXPECT_EQ(f.app.episode_index, cols) << width;
        handle_button(f.shell, f.app, Button::Down);
        EXPECT_EQ(f.app.episode_index, 2 * cols) << width;
        handle_button(f.shell, f.app, Button::Down);  // would leave the list
        EXPECT_EQ(f.app.episode_index, 2 * cols) << width;
        handle_button(f.shell, f.app, Button::R1);  // the second server: its one episode
        EXPECT_EQ(f.app.server_index, 1u);
        EXPECT_EQ(f.app.episode_index, 0u);
        handle_button(f.shell, f.app, Button::Right);
        EXPECT_EQ(f.app.episode_index, 0u);
        handle_button(f.shell, f.app, Button::R1);
        EXPECT_EQ(f.app.server_index, 1u);
    }
}

// With progress at 50 and an earlier error recorded, Menu keeps the Update screen while B returns
// to Home and empties the input queue.
TEST(Buttons, UpdateScreenLeavesOnlyWhenNoInstallRuns) {
    ShellFixture f;
    f.app.screen = Screen::Update;
    f.app.update_progress = 50;
    f.app.update_error = "earlier failure";
    // A queued press that B must throw away.
    f.press({Button::Down});
    handle_button(f.shell, f.app, Button::Menu);  // Menu waits for the install
    EXPECT_EQ(f.app.screen, Screen::Update);
    handle_button(f.shell, f.app, Button::B);  // B does not, after an earlier error
    EXPECT_EQ(f.app.screen, Screen::Home);
    EXPECT_FALSE(f.shell.input.try_recv().has_value());  // and drops the queued presses

    f.app.screen = Screen::Update;
    // With update_done set, A returns true.
    f.app.update_done = true;
    EXPECT_TRUE(handle_button(f.shell, f.app, Button::A));  // A after an install ends the program
}

// A on the Update screen starts an install only when a check has answered and neither a check nor
// an install runs; an install that has reached 100 waits for its Done.
TEST(Buttons, AOnTheUpdateScreenWaitsWhileACheckOrAnInstallRuns) {
    // Each case sets whether a check has answered (update_info), whether a check runs and the
    // progress; in none of them may A start an install.
    const struct {
        const char* what;
        bool info;
        bool checking;
        uint8_t progress;
    } cases[] = {
        {"no check has answered", false, false, 0},
        {"the first check runs", false, true, 0},
        {"a new check runs after an answer", true, true, 0},
        {"the download runs", true, false, 15},
        {"the unpacking runs", true, false, 75},
        {"the install reached 100 before its Done", true, false, 100},
    };
    // One fixture serves every case: each pass resets the fields the cases vary, and an unchanged
    // status of "before" shows that no install began.
    ShellFixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.app.screen = Screen::Update;
        f.app.update_info.reset();
        if (c.info) f.app.update_info = UpdateInfo{"zr-cinaro", "ZR-Cinaro", "1.0.1", "9 MB", "u", "t", true};
        f.app.update_checking = c.checking;
        f.app.update_progress = c.progress;
        f.app.update_status = "before";
        EXPECT_FALSE(handle_button(f.shell, f.app, Button::A));
        EXPECT_EQ(f.app.update_status, "before");  // an install would have said it is starting
        EXPECT_EQ(f.app.screen, Screen::Update);
        EXPECT_EQ(f.app.update_progress, c.progress);
        EXPECT_EQ(f.app.update_checking, c.checking);
    }
}

// Y after a finished install (the Update screen left with B or Menu) starts a check that clears
// the done state: once it has answered, A installs again instead of ending the program.
TEST(Buttons, YAfterAFinishedInstallClearsTheDoneState) {
    // Runs once for each way out of the Update screen; SCOPED_TRACE prints the button's number on
    // a failure.
    for (const Button leave : {Button::B, Button::Menu}) {
        SCOPED_TRACE(static_cast<int>(leave));
        ShellFixture f;
        f.app.screen = Screen::Update;
        f.app.update_info = UpdateInfo{"zr-cinaro", "ZR-Cinaro", "1.0.1", "9 MB", "u", "t", true};
        f.app.update_error = "an earlier failure";
        // Progress 100 followed by Done puts the app in the done state, with the earlier error
        // still stored.
        apply_update_event(f.app, UpdateEvent{UpdateEvent::Progress{100}});
        apply_update_event(f.app, UpdateEvent{UpdateEvent::Done{"1.0.1"}});
        EXPECT_FALSE(handle_button(f.shell, f.app, leave));
        EXPECT_EQ(f.app.screen, Screen::Home);
        // Y on Home opens the Update screen with a fresh check that clears done, progress and the
        // error and sets checking.
        EXPECT_FALSE(handle_button(f.shell, f.app, Button::Y));
        EXPECT_EQ(f.app.screen, Screen::Update);
        EXPECT_FALSE(f.app.update_done);
        EXPECT_EQ(f.app.update_progress, 0);
        EXPECT_TRUE(f.app.update_checking);
        EXPECT_FALSE(f.app.update_error.has_value());
        EXPECT_FALSE(handle_button(f.shell, f.app, Button::A));  // the check still runs
        // The Checked event ends the check; A then starts an install, shown by the starting
        // status, and returns false.
        apply_update_event(f.app, UpdateEvent{UpdateEvent::Checked{UpdateInfo{"zr-cinaro", "ZR-Cinaro", "1.0.2", "9 MB", "u", "t", true}}});
        EXPECT_FALSE(handle_button(f.shell, f.app, Button::A));  // not the exit of a finished install
        EXPECT_EQ(f.app.update_status, "Đang bắt đầu tải bản cập nhật qua Wi-Fi...");
    }
}

// On Home, Left and Up at the first row and column change nothing; with no rows, R1 and A do
// nothing and X still opens the search keyboard at row 1, column 0.
TEST(Buttons, HomeEdgesRequestNothing) {
    ShellFixture f;
    handle_button(f.shell, f.app, Button::Left);
    handle_button(f.shell, f.app, Button::Up);
    EXPECT_EQ(f.app.current_row, 0u);
    EXPECT_EQ(f.app.row_columns[0], 0u);
    f.app.rows.clear();
    f.app.row_columns.clear();
    handle_button(f.shell, f.app, Button::R1);
    handle_button(f.shell, f.app, Button::A);
    EXPECT_EQ(f.app.current_row, 0u);
    handle_button(f.shell, f.app, Button::X);  // with no rows X opens the keyboard on "Q"
    EXPECT_EQ(f.app.screen, Screen::Search);
    EXPECT_EQ(f.app.keyboard_row, 1u);
    EXPECT_EQ(f.app.keyboard_col, 0u);
}

// The history holds a, b, a; X on the first card of the history row removes both entries with id
// "m1", leaving only b, and the rebuilt history row holds one card.
TEST(Buttons, XOnAHistoryCardRemovesEveryEntryOfItsTitle) {
    ShellFixture f;
    const HistoryItem a{"m1", "Một", "", "S", 1, "1", "u", 10, 100, 5};
    const HistoryItem b{"m2", "Hai", "", "S", 1, "1", "u", 10, 100, 4};
    save_history(f.shell.history_path, {a, b, a});
    f.app.rows = build_home_rows(*f.service, load_history(f.shell.history_path));
    // row_columns needs one column per row, all starting at 0.
    f.app.row_columns.assign(f.app.rows.size(), 0);
    handle_button(f.shell, f.app, Button::X);
    EXPECT_EQ(load_history(f.shell.history_path), std::vector<HistoryItem>{b});
    ASSERT_TRUE(f.app.rows[0].is_history);
    EXPECT_EQ(f.app.rows[0].items.size(), 1u);
    EXPECT_EQ(f.app.screen, Screen::Home);
}

// On keyboard row 3, column 7 types a blank, column 8 ("<-") deletes one character and does
// nothing on an empty query, and column 9 is "OK"; OK returns to Home and requests the search with
// each blank sent as "+".
TEST(Buttons, SearchKeysEditTheQuery) {
    ShellFixture f;
    f.app.screen = Screen::Search;
    f.app.keyboard_row = 3;
    f.app.keyboard_col = 8;  // "<-" on an empty query
    handle_button(f.shell, f.app, Button::A);
    EXPECT_EQ(f.app.search_query, "");
    f.app.keyboard_col = 7;  // the blank
    handle_button(f.shell, f.app, Button::A);
    handle_button(f.shell, f.app, Button::A);
    EXPECT_EQ(f.app.search_query, "  ");
    handle_button(f.shell, f.app, Button::Right);
    handle_button(f.shell, f.app, Button::A);
    EXPECT_EQ(f.app.search_query, " ");
    handle_button(f.shell, f.app, Button::Right);
    handle_button(f.shell, f.app, Button::Right);  // no wrap past "OK"
    EXPECT_EQ(f.app.keyboard_col, 9u);
    handle_button(f.shell, f.app, Button::A);  // a query of blanks is sent as "+"
    EXPECT_EQ(f.app.screen, Screen::Home);
    const std::vector<std::string> requests = f.server.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /api/videos/search?q=+"), requests.end());
}

// Progress sets a text by band: 15, 75 and 95 each set one, and 100 keeps the text of 95 while
// update_progress stores 100. Done sets update_done and a text naming "v" plus the version, and
// Error resets progress to 0 and stores its message. A Checked carrying an error ends checking and
// shows that message as the status, while a Checked carrying info whose last field is false keeps
// the info.
TEST(Buttons, UpdateEventsSetThePageTexts) {
    AppState app;
    apply_update_event(app, UpdateEvent{UpdateEvent::Progress{15}});
    EXPECT_EQ(app.update_status, "Đang tải bản cập nhật qua Wi-Fi...");
    apply_update_event(app, UpdateEvent{UpdateEvent::Progress{75}});
    EXPECT_EQ(app.update_status, "Đang kiểm tra tính toàn vẹn gói tin...");
    apply_update_event(app, UpdateEvent{UpdateEvent::Progress{95}});
    apply_update_event(app, UpdateEvent{UpdateEvent::Progress{100}});  // keeps the previous band's text
    EXPECT_EQ(app.update_status, "Đang giải nén và cập nhật hệ thống...");
    EXPECT_EQ(app.update_progress, 100);
    apply_update_event(app, UpdateEvent{UpdateEvent::Done{"1.2.0"}});
    EXPECT_EQ(app.update_status, "Cập nhật v1.2.0 thành công! Nhấn [A] để khởi động lại.");
    EXPECT_TRUE(app.update_done);
    apply_update_event(app, UpdateEvent{UpdateEvent::Error{"Lỗi"}});
    EXPECT_EQ(app.update_progress, 0);
    EXPECT_EQ(app.update_error, "Lỗi");
    app.update_checking = true;
    apply_update_event(app, UpdateEvent{UpdateEvent::Checked{make_error("Không thể kết nối đến máy chủ h")}});
    EXPECT_FALSE(app.update_checking);
    EXPECT_EQ(app.update_status, "Không thể kết nối đến máy chủ h");
    apply_update_event(app, UpdateEvent{UpdateEvent::Checked{UpdateInfo{"zr-cinaro", "n", "1.0.0", "s", "u", "t", false}}});
    EXPECT_EQ(app.update_status, "Bạn đang dùng phiên bản mới nhất!");
    EXPECT_TRUE(app.update_info.has_value());
}

}  // namespace
}  // namespace zr
