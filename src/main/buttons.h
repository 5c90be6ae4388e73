// The button tables of the Home, Detail and Update screens (the Search screen's is in search.h):
// each press is handled completely, blocking flows included, before the next one is taken.
//
//   if (handle_button(shell, app, Button::Down)) { /* exit requested: last frame, then leave */ }
//
// Main thread only.
#pragma once

#include "input/input.h"
#include "main/app_state.h"
#include "main/shell.h"

namespace zr {

// Handles one press on the current screen; true when it asks the program to end (the request's
// log line has then been written).
bool handle_button(Shell& shell, AppState& app, Button button);

// Writes the Menu exit line and returns true: the exit request of Menu on Home, Detail and Search.
bool request_exit_by_menu();

// Y on Home: shows the Update screen with its connecting status and starts a check thread.
void start_update_check(Shell& shell, AppState& app);

}  // namespace zr
