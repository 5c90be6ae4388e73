// The blocking flows started by a press on the Home or Detail screen: opening a title's detail
// page, playing an episode or resuming a watch-history entry, and removing a history entry. A
// flow that waits for the network or a player first presents a frame with its status text.
//
//   open_title(shell, app, movie);        // status frame, detail fetch, then the Detail screen
//   remove_history_entry(shell, app, entry.movie_id);
//
// Main thread only, inside the handling of one press; presses made meanwhile stay queued.
#pragma once

#include <string_view>

#include "cinaro/history.h"
#include "cinaro/records.h"
#include "main/app_state.h"
#include "main/shell.h"

namespace zr {

// Fetches the film's detail and shows it on the Detail screen, or leaves an error status on Home.
void open_title(Shell& shell, AppState& app, const Movie& film);

// Plays the selected episode of the Detail screen (A there).
void play_from_detail(Shell& shell, AppState& app);

// Plays a watch-history entry from its recorded position (A on a history card).
void resume_history_entry(Shell& shell, AppState& app, const HistoryItem& entry);

// Removes every history entry of `movie_id` and refreshes the continue-watching row.
void remove_history_entry(Shell& shell, AppState& app, std::string_view movie_id);

}  // namespace zr
