#include "main/flows.h"

#include <algorithm>

#include "common/log.h"
#include "ui/history_row.h"

namespace zr {

void open_title(Shell& shell, AppState& app, const Movie& film) {
    log_line("[Native] Opening detail for: " + film.title);
    show_status(shell, app, "Đang kết nối tải chi tiết: " + film.title + "...");
    std::optional<MovieDetail> detail = fetch_detail(shell.service, film.slug);
    if (!detail) {
        app.status = "Lỗi kết nối. Không thể tải tập phim!";
        return;
    }
    app.detail = std::move(detail);
    app.server_index = 0;
    app.episode_index = 0;
    app.screen = Screen::Detail;
    app.status.clear();
}

// Playback arrives with the player subsystem; until then A on an episode changes nothing.
void play_from_detail(Shell&, AppState&) {}

// Playback arrives with the player subsystem; until then A on a history card changes nothing.
void resume_history_entry(Shell&, AppState&, const HistoryItem&) {}

void remove_history_entry(Shell& shell, AppState& app, std::string_view movie_id) {
    std::vector<HistoryItem> history = load_history(shell.history_path);
    std::erase_if(history, [&](const HistoryItem& h) { return h.movie_id == movie_id; });
    save_history(shell.history_path, history);
    log_line("[History] Removed item '" + std::string(movie_id) + "'");
    update_history_row(app, load_history(shell.history_path));
}

}  // namespace zr
