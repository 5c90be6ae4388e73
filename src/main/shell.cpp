/*
 * Draws and presents frames, drains queued input, warms the poster cache and loads the start-up
 * home screen. show_status and draw_frame give a visible frame before blocking work begins.
 * load_home_screen caches the fetched list, builds the rows from it, resets the cursor and then
 * asks for the first two rows' posters.
 */
#include "main/shell.h"

#include <algorithm>

#include "cinaro/home_rows.h"
#include "cinaro/poster.h"
#include "ui/render.h"

namespace zr {

// on_present runs only after present(), so an observer sees the frame that reached the screen; an
// empty hook is skipped.
void draw_frame(Shell& shell, const AppState& app) {
    render(shell.graphics, app, shell.service);
    shell.graphics.framebuffer.present();
    if (shell.on_present) shell.on_present(app);
}

void show_status(Shell& shell, AppState& app, std::string text) {
    app.status = std::move(text);
    draw_frame(shell, app);
}

// Each press that try_recv yields is dropped; the loop stops once it yields nothing.
void discard_queued_presses(Receiver<Button>& input) {
    while (input.try_recv()) {
    }
}

void request_card_poster(const CinaroService& service, const RowItem& item, bool priority) {
    const CardPosterUrls urls = card_poster_urls(item);
    (void)get_poster(service, urls.url, urls.fallback, priority);
}

void request_row_posters(const CinaroService& service, const std::vector<RowItem>& items, bool priority) {
    // Caps the requests at four: a row of 10 asks for cards 0–3, a row of 2 for both.
    const size_t n = std::min<size_t>(items.size(), 4);
    for (size_t i = 0; i < n; ++i) request_card_poster(service, items[i], priority);
}

void load_home_screen(CinaroService& service, AppState& app, const std::vector<HistoryItem>& history) {
    // Fetched before anything is shown: the first frame already has the rows.
    std::vector<Movie> home = fetch_home(service, std::nullopt);
    if (home.empty()) home = offline_movies();
    cache_category(service, "all", std::move(home));
    app.rows = build_home_rows(service, history);
    // One column per row, all at 0, so row_columns stays index-aligned with rows.
    app.row_columns.assign(app.rows.size(), 0);
    app.current_row = 0;
    // The visible first row jumps the download queue; the second row is fetched at normal
    // priority.
    if (!app.rows.empty()) request_row_posters(service, app.rows[0].items, true);
    if (app.rows.size() >= 2) request_row_posters(service, app.rows[1].items, false);
}

}  // namespace zr
