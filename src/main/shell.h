// What the interactive shell works with besides its state: the drawing context, the catalogue
// service, the watch-history path, the input channel and (in the interactive loop) the update
// channel. The main loop, the button tables, the search and the blocking flows all take one.
//
//   Shell shell{.graphics = g, .service = *service, .history_path = path, .input = input_rx};
//   show_status(shell, app, "Đang tìm kiếm 'ABC'...");   // status frame before blocking work
//   discard_queued_presses(shell.input);
//
// Main thread only: it holds the screen, which has no lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cinaro/history.h"
#include "cinaro/home_rows.h"
#include "cinaro/service.h"
#include "common/channel.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "main/app_state.h"
#include "player/playback.h"
#include "updater/update_check.h"
#include "updater/update_install.h"

namespace zr {

struct Shell {
    Graphics& graphics;
    CinaroService& service;
    std::string history_path;
    Receiver<Button>& input;
    // Update checks send their results here; only the interactive loop has the channel.
    std::optional<UpdateSender> updates;
    // The store that update checks ask (scheme and host).
    std::string store_url;
    // Called after each frame has been presented; tests watch the frames through it.
    std::function<void(const AppState&)> on_present;
    // Where an install downloads its package and the folder it unpacks it into.
    InstallPaths install_paths;
    // Plays one stream and waits for it; tests put a player of their own here.
    PlayFunction play = [](Framebuffer& fb, std::string_view url, std::string_view title, std::string_view subtitle,
                           std::optional<int64_t> resume_secs) {
        return play_video(fb, url, title, subtitle, resume_secs);
    };
};

// Renders the whole frame and presents it.
void draw_frame(Shell& shell, const AppState& app);

// Sets the footer status and presents a frame that shows it, before blocking work starts.
void show_status(Shell& shell, AppState& app, std::string text);

// Drops every press already queued in the input channel.
void discard_queued_presses(Receiver<Button>& input);

// Asks for one card's poster (queueing a download as needed); the thumbnail is not used here.
void request_card_poster(const CinaroService& service, const RowItem& item, bool priority);

// Asks for the posters of the first four cards of `items` (queueing downloads as needed); the
// thumbnails found are not used here, only warmed up for the next frames.
void request_row_posters(const CinaroService& service, const std::vector<RowItem>& items, bool priority);

// The start-up's home screen: the first home list (the sample titles when the backend gives none),
// cached as "all", the rows built from it and `history`, and the first two rows' poster requests.
void load_home_screen(CinaroService& service, AppState& app, const std::vector<HistoryItem>& history);

}  // namespace zr
