/*
 * Sends each button press to the handler of the current screen, which either moves a selection
 * inside AppState or starts one of the blocking flows of flows.h and search.h. Home keeps one
 * column per row in row_columns, indexed by current_row. Detail moves episode_index over a grid
 * whose column count follows the framebuffer width. Update gates its buttons on the check and
 * install fields that update events fill in. The check and install threads report through
 * shell.updates and are not started when that sender is absent. A handler returns true only when
 * the program is to end.
 */
#include "main/buttons.h"

#include <algorithm>
#include <variant>

#include "cinaro/history.h"
#include "cinaro/servers.h"
#include "common/log.h"
#include "common/thread.h"
#include "main/flows.h"
#include "main/search.h"
#include "ui/layout.h"

namespace zr {

namespace {

// Selects row `r` and asks for its first posters ahead of everything queued.
void select_row(Shell& shell, AppState& app, size_t r) {
    // With no rows, L1 still selects row 0, so the poster request checks the index on its own.
    app.current_row = r;
    if (r < app.rows.size()) request_row_posters(shell.service, app.rows[r].items, true);
}

void move_right(Shell& shell, const HomeRow& row, size_t& c) {
    // At the last card, and in an empty row (0 + 1 >= 0), the column stays where it is.
    if (c + 1 >= row.items.size()) return;
    // From column 2 the move lands on 3 and warms card 5, provided the row has at least six cards.
    const size_t old = c++;
    // Warm up the poster that scrolls into view two cards later.
    if (old + 3 < row.items.size()) request_card_poster(shell.service, row.items[old + 3], true);
}

void press_a_on_card(Shell& shell, AppState& app, const HomeRow& row, size_t c) {
    if (c >= row.items.size()) return;
    if (const auto* entry = std::get_if<HistoryItem>(&row.items[c])) {
        // Copied before the flow because the flow calls update_history_row on app, which can
        // rewrite the row that holds this entry.
        const HistoryItem copy = *entry;
        resume_history_entry(shell, app, copy);
    } else {
        const Movie film = std::get<Movie>(row.items[c]);
        open_title(shell, app, film);
    }
}

void press_b_on_home(Shell& shell, AppState& app) {
    // B on Home only undoes a search; with an empty query it does nothing.
    if (app.search_query.empty()) return;
    app.search_query.clear();
    // The home rows are rebuilt from the service and a fresh read of the history file, and every
    // column goes back to 0.
    app.rows = build_home_rows(shell.service, load_history(shell.history_path));
    app.row_columns.assign(app.rows.size(), 0);
    app.current_row = 0;
}

void press_x_on_home(Shell& shell, AppState& app) {
    const size_t r = app.current_row;
    // X on a history card removes that title's entries; on any other card, or with no rows, it
    // opens the search keyboard.
    if (r < app.rows.size() && app.row_columns[r] < app.rows[r].items.size()) {
        if (const auto* entry = std::get_if<HistoryItem>(&app.rows[r].items[app.row_columns[r]])) {
            // Copied for the same reason as the entry under A: the removal refreshes the row that
            // holds it.
            const std::string movie_id = entry->movie_id;
            remove_history_entry(shell, app, movie_id);
            return;
        }
    }
    app.screen = Screen::Search;
    app.keyboard_row = 1;
    app.keyboard_col = 0;
}

bool handle_home_button(Shell& shell, AppState& app, Button button) {
    const size_t r = app.current_row;
    const size_t n = app.rows.size();
    switch (button) {
        case Button::Up:
            if (r > 0) select_row(shell, app, r - 1);
            break;
        case Button::Down:
            if (r + 1 < n) select_row(shell, app, r + 1);
            break;
        case Button::Left:
            // Left stops at column 0; there is no wrap-around.
            if (r < n && app.row_columns[r] > 0) --app.row_columns[r];
            break;
        case Button::Right:
            if (r < n) move_right(shell, app.rows[r], app.row_columns[r]);
            break;
        case Button::A:
            if (r < n) press_a_on_card(shell, app, app.rows[r], app.row_columns[r]);
            break;
        case Button::B:
            press_b_on_home(shell, app);
            break;
        case Button::X:
            press_x_on_home(shell, app);
            break;
        case Button::Y:
            start_update_check(shell, app);
            break;
        case Button::L1:
            // L1 jumps two rows up and clamps at the top: from row 1 it goes to row 0.
            select_row(shell, app, r >= 2 ? r - 2 : 0);
            break;
        case Button::R1:
            // R1 jumps two rows down and clamps at the last row: with 5 rows, row 3 goes to 4. The
            // n > 0 check keeps n - 1 from wrapping.
            if (n > 0) select_row(shell, app, std::min(r + 2, n - 1));
            break;
        case Button::Menu:
            return request_exit_by_menu();
    }
    return false;
}

bool handle_detail_button(Shell& shell, AppState& app, Button button) {
    size_t episode_count = 0;
    size_t server_count = 0;
    if (app.detail) {
        const std::vector<std::string> servers = server_names(app.detail->episodes);
        server_count = servers.size();
        // server_index is clamped to the last server, so an index beyond the list still counts
        // that server's episodes.
        const std::string& server = servers[std::min(app.server_index, server_count - 1)];
        episodes_of_server(app.detail->episodes, server, [&](const Episode&) { ++episode_count; });
    }
    // Up and Down move by one grid row: with 5 columns, episode 7 goes up to 2.
    const size_t cols = static_cast<size_t>(episode_grid_columns(static_cast<int>(shell.graphics.framebuffer.width)));
    size_t& e = app.episode_index;
    switch (button) {
        case Button::Up:
            if (e >= cols) e -= cols;
            break;
        case Button::Down:
            // Down moves only when the target exists: with 5 columns and 12 episodes, episode 7
            // stays because 12 is not below 12.
            if (e + cols < episode_count) e += cols;
            break;
        case Button::Left:
            if (e > 0) --e;
            break;
        case Button::Right:
            if (e + 1 < episode_count) ++e;
            break;
        case Button::L1:
            // Changing the server starts again at its first episode.
            if (app.server_index > 0) --app.server_index, e = 0;
            break;
        case Button::R1:
            if (app.server_index + 1 < server_count) ++app.server_index, e = 0;
            break;
        case Button::A:
            play_from_detail(shell, app);
            break;
        case Button::B:
            app.screen = Screen::Home;
            app.detail.reset();
            app.status.clear();
            // Presses queued behind B are dropped so that they are not applied to the Home screen.
            discard_queued_presses(shell.input);
            break;
        case Button::Menu:
            return request_exit_by_menu();
        case Button::X:
        case Button::Y:
            break;
    }
    return false;
}

// Starts the install of the last checked version on a thread of its own; its progress arrives as
// update events. Whether that version is newer is not asked: the user chose to install it.
void start_update_install(Shell& shell, AppState& app) {
    // The status is set before the sender check, so without a sender only the text changes.
    app.update_status = "Đang bắt đầu tải bản cập nhật qua Wi-Fi...";
    if (!shell.updates) return;
    // The thread receives its own copies of the sender, URL, version and install paths.
    // update_info must be set, which the A handler checks before calling.
    spawn_detached([sender = *shell.updates, url = app.update_info->download_url, version = app.update_info->version,
                    paths = shell.install_paths]() mutable {
        update_install_thread(std::move(sender), std::move(url), std::move(version), std::move(paths));
    });
}

bool handle_update_button(Shell& shell, AppState& app, Button button) {
    // An Error event resets update_progress to 0, which also ends the installing state.
    const bool installing = app.update_progress != 0 && !app.update_done;
    switch (button) {
        case Button::A:
            if (app.update_done) {
                log_line("[Native] Update completed. Exiting application to restart...");
                // A after a finished install ends the program so that the new version starts.
                return true;
            }
            // The install starts only once a check has finished with a result and no install has
            // reported progress yet.
            if (app.update_info && !app.update_checking && app.update_progress == 0) start_update_install(shell, app);
            break;
        case Button::B:
            // B leaves only when no install is running; during an install it is ignored.
            if (app.update_done || app.update_error || app.update_progress == 0) {
                app.screen = Screen::Home;
                discard_queued_presses(shell.input);
            }
            break;
        case Button::Menu:
            if (!installing) {
                app.screen = Screen::Home;
                discard_queued_presses(shell.input);
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace

bool request_exit_by_menu() {
    log_line("[Native] Exit requested via MENU button. Returning to MainUI.");
    return true;
}

void start_update_check(Shell& shell, AppState& app) {
    // The previous run's outcome is cleared before the Update screen shows, so an old error or
    // finished state is not displayed.
    app.update_checking = true;
    app.update_done = false;
    app.screen = Screen::Update;
    app.update_progress = 0;
    app.update_error.reset();
    app.update_status = "Đang kết nối kiểm tra cập nhật từ " + std::string(store_host(shell.store_url)) + "...";
    if (!shell.updates) return;
    spawn_detached([sender = *shell.updates, url = shell.store_url]() mutable {
        update_check_thread(std::move(sender), std::move(url));
    });
}

bool handle_button(Shell& shell, AppState& app, Button button) {
    switch (app.screen) {
        case Screen::Home:
            return handle_home_button(shell, app, button);
        case Screen::Detail:
            return handle_detail_button(shell, app, button);
        case Screen::Search:
            return handle_search_button(shell, app, button);
        case Screen::Update:
            return handle_update_button(shell, app, button);
    }
    // Reached only for a screen value outside the four cases.
    return false;
}

}  // namespace zr
