/*
 * Runs the on-screen search: the keyboard grid edits search_query, and OK sends it to the
 * service's search endpoint through curl. The results replace all home rows with a single row. A
 * failed request or unreadable reply gives an empty result row.
 */
#include "main/search.h"

#include <algorithm>

#include "cinaro/curl.h"
#include "common/log.h"
#include "main/buttons.h"
#include "ui/search_keys.h"

namespace zr {

namespace {

void run_search(Shell& shell, AppState& app) {
    show_status(shell, app, "Đang tìm kiếm '" + app.search_query + "'...");
    const std::vector<Movie> films = search_movies(shell.service, app.search_query);
    // The previous rows are dropped; B on Home rebuilds them when the query is cleared.
    app.rows.clear();
    app.rows.push_back(search_result_row(app.search_query, films));
    app.row_columns.assign(1, 0);
    app.current_row = 0;
    app.status.clear();
    app.screen = Screen::Home;
}

void press_key(Shell& shell, AppState& app) {
    // keyboard_row and keyboard_col are kept inside the grid by the button handler.
    const std::string_view key = SEARCH_KEYS[app.keyboard_row][app.keyboard_col];
    if (key == "<-") {
        // Every key types ASCII, so the last character is the last byte.
        if (!app.search_query.empty()) app.search_query.pop_back();
    } else if (key == "OK") {
        // OK with an empty query only returns to Home.
        if (app.search_query.empty()) app.screen = Screen::Home;
        else run_search(shell, app);
    } else {
        app.search_query += key;
    }
}

}  // namespace

bool handle_search_button(Shell& shell, AppState& app, Button button) {
    switch (button) {
        case Button::Up:
            if (app.keyboard_row > 0) --app.keyboard_row;
            break;
        case Button::Down:
            // Down and Right stop at the grid's last row and column.
            if (app.keyboard_row + 1 < kSearchKeyRows) ++app.keyboard_row;
            break;
        case Button::Left:
            if (app.keyboard_col > 0) --app.keyboard_col;
            break;
        case Button::Right:
            if (app.keyboard_col + 1 < kSearchKeyCols) ++app.keyboard_col;
            break;
        case Button::A:
            press_key(shell, app);
            break;
        case Button::B:
            app.screen = Screen::Home;
            // B leaves the keyboard but keeps the query typed so far.
            discard_queued_presses(shell.input);
            break;
        case Button::Menu:
            return request_exit_by_menu();
        default:
            break;
    }
    return false;
}

std::vector<Movie> search_movies(const CinaroService& service, std::string_view query) {
    std::string q(query);
    // Spaces become '+' and nothing else is escaped: "new moon" is sent as q=new+moon.
    std::replace(q.begin(), q.end(), ' ', '+');
    const std::string url = service.base_url + "/api/videos/search?q=" + q;
    log_line("[Cinaro] Searching: " + url);
    CurlReply reply = curl_capture({"-k", "-s", "-L", "--tlsv1.2", "-A", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)",
                                    "--connect-timeout", "6", "--max-time", "12", "-H", "Accept: application/json"},
                                   url);
    // A failed transfer and an unparsable body both give an empty list, the same as no matches.
    if (!reply.ok()) return {};
    Result<std::vector<Movie>> films = parse_movie_list(reply.body);
    return films ? std::move(films).value() : std::vector<Movie>{};
}

HomeRow search_result_row(std::string_view query, const std::vector<Movie>& films) {
    // The keyboard types ASCII only, so ASCII upper-casing is the full case mapping here.
    std::string upper(query);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    HomeRow row;
    // The row gets a fixed id and no category.
    row.id = "search_results";
    row.title = "KẾT QUẢ TÌM KIẾM CHO \"" + upper + "\"";
    row.items.assign(films.begin(), films.end());
    return row;
}

}  // namespace zr
