/*
 * Tests the main loop through a ShellFixture: start-up rows and poster requests, row and column
 * moves, opening titles, search, update checks and installs. f.run drives the loop and calls the
 * callback once per frame with that frame's number. There the test queues presses with f.press,
 * sends batches, or checks state, and f.frames keeps the AppState of each rendered frame for
 * checks after the run. Each run ends when Menu is handled on Home, so every callback must queue a
 * Menu that reaches Home.
 */
#include "main/main_loop.h"

#include <gtest/gtest.h>

#include <variant>

#include "cinaro/home_rows.h"
#include "main/buttons.h"
#include "shell_fixture.h"
#include "updater/package_fixture.h"

namespace zr {
namespace {

using test::LocalServer;
using test::ShellFixture;
using test::StderrCapture;

// The fixture starts with row "all" holding six films and eight loading category rows, every
// column at 0; posters of cards 1 to 4 of the first row are requested and card 5 is not.
TEST(MainLoop, StartUpRowsAskForTheFirstRowsPosters) {
    ShellFixture f;
    ASSERT_EQ(f.app.rows.size(), 9u);  // "all" with the six films, then eight loading categories
    EXPECT_EQ(f.app.rows[0].items.size(), 6u);
    EXPECT_EQ(f.app.row_columns, std::vector<size_t>(9, 0));
    for (int card = 1; card <= 4; ++card) EXPECT_TRUE(f.pending(f.poster(card))) << card;
    EXPECT_FALSE(f.pending(f.poster(5)));
}

// The first home list at start-up: a backend that answers with an empty list gives the three
// sample titles, exactly as an unreachable one does; the empty answer is taken at the first attempt.
TEST(StartUp, AnEmptyHomeListGivesTheSamplesAsAnUnreachableBackendDoes) {
    // One server answers the home list with an empty list; the second case points at port 1 on the
    // local host, where nothing answers.
    LocalServer server("../main/home_empty.json");
    const struct {
        const char* name;
        std::string backend;
    } cases[] = {{"empty list", server.base_url()}, {"unreachable", "http://127.0.0.1:1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir cache;
        std::shared_ptr<CinaroService> service = CinaroService::create(c.backend, cache.file("cache"));
        // Set before loading so no sample poster is downloaded.
        service->paused->store(true, std::memory_order_release);  // the samples' posters are not fetched
        AppState app;
        load_home_screen(*service, app, {});
        ASSERT_FALSE(app.rows.empty());
        EXPECT_EQ(app.rows[0].category, static_cast<uint8_t>(Category::All));
        std::vector<RowItem> samples;
        for (const Movie& m : offline_movies()) samples.emplace_back(m);
        EXPECT_EQ(app.rows[0].items, samples);
    }
    // One request for both cases: the empty answer is taken at once with no retry, and the
    // unreachable case never reaches this server.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /api/videos/home?page=1"});
}

TEST(MainLoop, NavigationRequestsPostersAndMenuEndsWithOneLastFrame) {
    ShellFixture f;
    // The Series list arrives for row 2, two below the selection: cached and shown, no posters yet.
    std::vector<Movie> series;
    for (int i = 0; i < 5; ++i) {
        Movie m;
        m.id = "s" + std::to_string(i);
        m.title = "Bộ " + std::to_string(i);
        m.slug = "bo-" + std::to_string(i);
        m.thumbnail = f.server.base_url() + "/posters/poster_300x450.png?series=" + std::to_string(i);
        series.push_back(m);
    }
    // Kept to check when the first Series poster is requested.
    const std::string first_series = series[0].thumbnail;
    StderrCapture log;
    f.run([&](size_t frame) {
        if (frame == 1) {
            // Sent at frame 1 and applied by frame 2, to row 2, the Series row, two below the
            // selection.
            f.category_tx->send(CategoryBatch{std::string(category_slug(Category::Series)), series});
        } else if (frame == 2) {
            EXPECT_FALSE(f.app.rows[2].loading);
            EXPECT_EQ(f.app.rows[2].items.size(), 5u);
            EXPECT_FALSE(f.pending(first_series));
            // Right, Right, Left leaves column 1 selected, and Up on row 0 changes nothing.
            f.press({Button::Right, Button::Right, Button::Left, Button::Up});  // Up on row 0 does nothing
        } else if (frame == 3) {
            EXPECT_EQ(f.app.row_columns[0], 1u);
            // With column 1 selected, card 5's poster has been requested but not card 6's.
            EXPECT_TRUE(f.pending(f.poster(5)));  // Right from card 1 asked for card 1 + 3
            EXPECT_FALSE(f.pending(f.poster(6)));
            f.press({Button::R1});
        } else if (frame == 4) {
            // In this trace a single R1 from row 0 lands on row 2, and the first Series poster is
            // then requested.
            EXPECT_EQ(f.app.current_row, 2u);
            EXPECT_TRUE(f.pending(first_series));
            f.press({Button::R1, Button::R1, Button::R1, Button::R1});
        } else if (frame == 5) {
            // Four more R1 presses reach row 8, the last of the nine rows, and go no further.
            EXPECT_EQ(f.app.current_row, 8u);  // R1 stops at the last row
            f.press({Button::L1, Button::L1, Button::L1, Button::L1, Button::L1});
        } else if (frame == 6) {
            EXPECT_EQ(f.app.current_row, 0u);  // L1 stops at the first
            // Down selects row 1, then Menu ends the loop, so the two Downs behind it are never
            // handled.
            f.press({Button::Down, Button::Menu, Button::Down, Button::Down});
        }
    });
    // Frame 0 plus the six frames the callback acted on.
    ASSERT_EQ(f.frames.size(), 7u);  // the presses behind Menu were never handled
    EXPECT_EQ(f.app.current_row, 1u);
    EXPECT_EQ(log.lines("[Native]"), std::vector<std::string>{"[Native] Exit requested via MENU button. Returning to MainUI."});
    // The presses behind Menu are still queued, unhandled.
    EXPECT_TRUE(f.shell.input.try_recv().has_value());
}

// A on card 1 first renders a status frame on Home, then the detail page on the next frame with
// the status cleared. At frame 3 Down then B leave the detail page, and the Right, Right, X behind
// them are dropped, so column 0 stays selected.
TEST(MainLoop, OpeningATitleShowsItsStatusFrameThenTheDetailPage) {
    ShellFixture f;
    f.run([&](size_t frame) {
        if (frame == 1) f.press({Button::A});
        if (frame == 3) f.press({Button::Down, Button::B, Button::Right, Button::Right, Button::X});
        if (frame == 4) f.press({Button::Menu});
    });
    ASSERT_EQ(f.frames.size(), 5u);
    EXPECT_EQ(f.frames[1].status, "Đang kết nối tải chi tiết: Phim Một...");
    EXPECT_EQ(f.frames[1].screen, Screen::Home);
    EXPECT_EQ(f.frames[2].screen, Screen::Detail);
    ASSERT_TRUE(f.frames[2].detail.has_value());
    EXPECT_EQ(f.frames[2].detail->title, "Detail Title");
    EXPECT_EQ(f.frames[2].status, "");
    // B left the detail page and dropped the presses queued behind it.
    EXPECT_EQ(f.frames[3].screen, Screen::Home);
    EXPECT_FALSE(f.frames[3].detail.has_value());
    EXPECT_EQ(f.frames[3].row_columns[0], 0u);
    const std::vector<std::string> requests = f.server.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /api/videos/good-movie"), requests.end());
}

// Right then A open the second card, which the server does not know: a status frame on Home, then
// an error status on Home.
TEST(MainLoop, FailedDetailFetchLeavesAnErrorOnHome) {
    ShellFixture f;
    f.run([&](size_t frame) {
        if (frame == 1) f.press({Button::Right, Button::A});  // "phim-hai" is unknown to the server
        if (frame == 3) f.press({Button::Menu});
    });
    ASSERT_EQ(f.frames.size(), 4u);
    EXPECT_EQ(f.frames[1].status, "Đang kết nối tải chi tiết: Phim Hai...");
    EXPECT_EQ(f.frames[2].status, "Lỗi kết nối. Không thể tải tập phim!");
    EXPECT_EQ(f.frames[2].screen, Screen::Home);
}

// The presses type "ABC 123", starting on "Q" and ending on "OK"; the search shows a status frame
// on Search, then one results row of two items on Home with a single column at 0. B on Home then
// brings back the nine home rows and clears the query.
TEST(MainLoop, SearchRequestsBlanksAsPlusAndBRestoresTheHomeRows) {
    ShellFixture f;
    using enum Button;
    f.run([&](size_t frame) {
        if (frame == 1) {
            f.press({X, Down, A,                         // "A" (cursor starts on "Q")
                     Down, Right, Right, Right, Right, A,  // "B"
                     Left, Left, A,                      // "C"
                     Right, Right, Right, Right, Right, A,  // the blank
                     Up, Up, Up, Left, Left, Left, Left, Left, Left, Left, A,  // "1"
                     Right, A, Right, A,                 // "2", "3"
                     Down, Down, Down, Right, Right, Right, Right, Right, Right, Right, A});  // "OK"
        }
        if (frame == 3) f.press({B});
        if (frame == 4) f.press({Menu});
    });
    ASSERT_EQ(f.frames.size(), 5u);
    EXPECT_EQ(f.frames[1].status, "Đang tìm kiếm 'ABC 123'...");
    EXPECT_EQ(f.frames[1].screen, Screen::Search);
    const AppState& results = f.frames[2];
    EXPECT_EQ(results.screen, Screen::Home);
    ASSERT_EQ(results.rows.size(), 1u);
    EXPECT_EQ(results.rows[0].title, "KẾT QUẢ TÌM KIẾM CHO \"ABC 123\"");
    EXPECT_EQ(results.rows[0].id, "search_results");
    EXPECT_EQ(results.rows[0].items.size(), 2u);
    EXPECT_EQ(results.row_columns, std::vector<size_t>{0});
    EXPECT_EQ(results.status, "");
    const std::vector<std::string> requests = f.server.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /api/videos/search?q=ABC+123"), requests.end());
    // B on Home brought the home rows back and cleared the query.
    EXPECT_EQ(f.frames[3].rows.size(), 9u);
    EXPECT_EQ(f.frames[3].search_query, "");
}

TEST(MainLoop, UpdateCheckResultArrivesAsAnEvent) {
    ShellFixture f;
    f.run([&](size_t frame) {
        if (frame == 1) f.press({Button::Y});
        if (frame == 2) {
            EXPECT_EQ(f.app.screen, Screen::Update);
            EXPECT_TRUE(f.app.update_checking);
            EXPECT_EQ(f.app.update_status,
                      "Đang kết nối kiểm tra cập nhật từ " + f.server.base_url().substr(7) + "/store/newer...");
        }
        // Menu leaves the Update screen and drops what is queued, so the second Menu is lost; the
        // next line presses Menu again once Home shows, which ends the loop.
        if (frame > 1 && !f.app.update_checking && f.app.screen == Screen::Update) f.press({Button::Menu, Button::Menu});
        if (frame > 2 && f.app.screen == Screen::Home) f.press({Button::Menu});
    });
    const AppState& last = f.frames.back();
    EXPECT_EQ(last.screen, Screen::Home);  // Menu on the Update screen goes home, then ends from there
    ASSERT_TRUE(last.update_info.has_value());
    EXPECT_EQ(last.update_info->version, "v1.0.1");
    EXPECT_TRUE(last.update_is_newer);
    EXPECT_EQ(last.update_status, "Tìm thấy phiên bản mới! Nhấn [A] để tải & cài đặt.");
}

// The package is a zip served through the test server's /local path, and install_paths send the
// download and the unpacking into the temporary folder. A installs even an older version; once
// update_done is set the callback presses A, which ends the loop, and launch.sh must then exist in
// the app folder.
TEST(MainLoop, AOnTheUpdateScreenInstallsAndASecondAEnds) {
    ShellFixture f;
    test::TempDir tmp;
    const std::string package = tmp.file("served.zip");
    // A pad of 60,000 bytes of data that does not compress.
    test::write_zip(package, {{"launch.sh", "#!/bin/sh\n"}, {"data/pad.bin", test::incompressible(60'000)}});
    f.shell.install_paths = {tmp.file("update.zip"), tmp.file("app")};
    f.app.screen = Screen::Update;
    UpdateInfo info;
    info.version = "0.9.0";  // older than the running one: installed all the same
    info.download_url = f.server.base_url() + "/local" + package;
    f.app.update_info = info;
    f.run([&](size_t frame) {
        if (frame == 1) f.press({Button::A});
        if (frame == 2) {
            EXPECT_EQ(f.app.update_status, "Đang bắt đầu tải bản cập nhật qua Wi-Fi...");
        }
        if (f.app.update_done) f.press({Button::A});
    });
    const AppState& last = f.frames.back();
    EXPECT_TRUE(last.update_done);
    EXPECT_EQ(last.update_progress, 100);
    EXPECT_EQ(last.update_status, "Cập nhật v0.9.0 thành công! Nhấn [A] để khởi động lại.");
    EXPECT_TRUE(path_exists(tmp.file("app/launch.sh")));
}

// An install that failed can be started again with A: here the package was missing from the
// server at first, and the second install, once it is there, succeeds.
TEST(MainLoop, AAfterAFailedInstallStartsANewOne) {
    ShellFixture f;
    test::TempDir tmp;
    const std::string package = tmp.file("served.zip");
    f.shell.install_paths = {tmp.file("update.zip"), tmp.file("app")};
    f.app.screen = Screen::Update;
    UpdateInfo info;
    info.version = "1.0.1";
    info.download_url = f.server.base_url() + "/local" + package;
    f.app.update_info = info;
    const std::string starting = "Đang bắt đầu tải bản cập nhật qua Wi-Fi...";
    // retried records the second A, pressed_at is the frame of the latest A, and abandoned ends
    // the run after an A that started nothing.
    bool retried = false;
    size_t pressed_at = 1;
    bool abandoned = false;  // Menu leaves the Update screen (dropping what is queued), then ends
    f.run([&](size_t frame) {
        if (frame == 1) f.press({Button::A});
        // After Menu has left the Update screen, a further Menu on Home ends the loop.
        if (abandoned && f.app.screen == Screen::Home) f.press({Button::Menu});
        // The frame after each A must show the starting status; otherwise the test fails and
        // leaves with Menu.
        if (frame == pressed_at + 1 && f.app.update_status != starting) {
            ADD_FAILURE() << "A started no install";
            abandoned = true;
            f.press({Button::Menu});
        }
        // The first install fails because no package is served: error text and progress 0; the zip
        // is then written and A pressed again.
        if (f.app.update_error && !retried) {
            EXPECT_EQ(f.app.update_status, "Gói tải về bị lỗi hoặc rỗng");
            EXPECT_EQ(f.app.update_progress, 0);
            test::write_zip(package, {{"launch.sh", "#!/bin/sh\n"}, {"data/pad.bin", test::incompressible(60'000)}});
            retried = true;
            pressed_at = frame;
            f.press({Button::A});
        }
        if (f.app.update_done) f.press({Button::A});
    });
    // Counts frames where the status becomes the starting text, counting a run of equal frames
    // once; two starts are expected, matching two download requests.
    size_t starts = 0;
    for (size_t i = 0; i < f.frames.size(); ++i) {
        if (f.frames[i].update_status == starting && (i == 0 || f.frames[i - 1].update_status != starting)) ++starts;
    }
    EXPECT_EQ(starts, 2u);
    const std::vector<std::string> requests = f.server.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /local" + package), 2);
    const AppState& last = f.frames.back();
    EXPECT_TRUE(last.update_done);
    EXPECT_EQ(last.update_status, "Cập nhật v1.0.1 thành công! Nhấn [A] để khởi động lại.");
    EXPECT_TRUE(path_exists(tmp.file("app/launch.sh")));
}

}  // namespace
}  // namespace zr
