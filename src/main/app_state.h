// The interface's whole state: the home rows with each row's selected card, the open title, the
// search keyboard, the update page and the current screen. The main loop owns one and changes it
// as buttons, category lists and update events come in; the renderer draws every frame from it.
//
//   AppState app;                       // Home screen, status "Ready", keyboard cursor on "Q"
//   app.rows = build_home_rows(service, load_history(history_path));
//   app.row_columns.assign(app.rows.size(), 0);
//   render(g, app, service);
//
// Main thread only: no lock protects it. The renderer reads it and never changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cinaro/home_rows.h"
#include "cinaro/records.h"
#include "updater/update_info.h"

namespace zr {

enum class Screen : uint8_t {
    Home = 0,    // the home rows of poster cards
    Detail = 1,  // a title's detail page over the rows
    Search = 2,  // the on-screen keyboard over the rows
    Update = 3,  // the self-update page over the rows
};

struct AppState {
    // The home rows, top to bottom, and the selected card of each (same index). Whatever replaces
    // `rows` replaces `row_columns` with one entry per row; entries are not clamped to their row's
    // number of cards.
    std::vector<HomeRow> rows;
    std::vector<size_t> row_columns;
    // Text typed on the search keyboard; not empty while search results stand in for the rows.
    std::string search_query;
    // Footer status; an empty text shows the screen's help line instead.
    std::string status = "Ready";
    std::string update_status;
    std::optional<MovieDetail> detail;
    // The last successful update check's result, kept while a new check runs.
    std::optional<UpdateInfo> update_info;
    // The last failed check's or install's error text; cleared when a check starts.
    std::optional<std::string> update_error;
    size_t current_row = 0;
    // Index into `server_names` of the detail's episodes, and into that server's episodes.
    size_t server_index = 0;
    size_t episode_index = 0;
    // Search keyboard cursor: row 0 to 3, column 0 to 9.
    size_t keyboard_row = 1;
    size_t keyboard_col = 0;
    bool update_is_newer = false;
    bool update_checking = false;
    // An install has finished; A on the Update screen then ends the program.
    bool update_done = false;
    Screen screen = Screen::Home;
    // Install progress in percent; 0 while no install runs.
    uint8_t update_progress = 0;
};

}  // namespace zr
