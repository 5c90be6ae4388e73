// Keeps the continue-watching row of the home screen in line with the watch history after a
// playback or a removal: the row is replaced, added on top, or taken away when the history is
// empty, and the selection follows.
//
//   update_history_row(app, load_history(history_path));
//
// Main thread only: it changes the `AppState`.
#pragma once

#include <vector>

#include "cinaro/history.h"
#include "main/app_state.h"

namespace zr {

// `history` is the watch history as loaded, newest first. Changes `rows`, `row_columns` and
// `current_row` and keeps one column entry per row.
void update_history_row(AppState& app, const std::vector<HistoryItem>& history);

}  // namespace zr
