// The automation modes of the command line, run once at start-up before the interactive loop:
// "--test-detail" opens a title's detail page first, "--test-play" plays one URL, "--screenshot"
// and "--test-update-screenshot" render the home screen or the update page into an image file.
// The last three end the program; only the first of them that was asked for runs.
//
//   if (run_automation_modes(options, shell, app)) return shutdown();   // a mode ended the run
//
// Main thread only. The poster wait of the screenshot sleeps through `sleep`, so that tests can
// count the pauses instead of waiting them out.
#pragma once

#include "cinaro/home_rows.h"
#include "main/app_state.h"
#include "main/launch.h"
#include "main/shell.h"

namespace zr {

// Runs the modes that `options` ask for, in their order; true when the program is to end now.
bool run_automation_modes(const LaunchOptions& options, Shell& shell, AppState& app,
                          const PrefetchSleep& sleep = sleep_for_real);

}  // namespace zr
