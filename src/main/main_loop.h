// The interactive main loop: each pass takes in the category lists, the update events and the
// button presses that have arrived (in that order, without waiting), draws and presents a frame
// when anything may have changed, and sleeps 16 ms. It returns when the user asks to end the
// program, after presenting one last frame.
//
//   auto [cat_tx, cat_rx] = make_channel<CategoryBatch>();
//   auto [upd_tx, upd_rx] = make_channel<UpdateEvent>();
//   shell.updates = upd_tx;
//   run_main_loop(shell, app, cat_rx, upd_rx);
//
// Main thread only. Tests drive it by queueing presses in the shell's input channel and watching
// the frames through `Shell::on_present`.
#pragma once

#include "cinaro/home_rows.h"
#include "common/channel.h"
#include "main/app_state.h"
#include "main/shell.h"
#include "updater/update_check.h"

namespace zr {

void run_main_loop(Shell& shell, AppState& app, Receiver<CategoryBatch>& categories, Receiver<UpdateEvent>& updates);

// One category list from the prefetch thread: cached, and shown in its row when that row stands.
void apply_category_batch(Shell& shell, AppState& app, CategoryBatch batch);

// One message of an update check or install, turned into the Update page's state and texts.
void apply_update_event(AppState& app, UpdateEvent event);

// The result of a check, as the Update page shows it.
void apply_update_check(AppState& app, Result<UpdateInfo> result);

}  // namespace zr
