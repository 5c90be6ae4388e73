// The frame: background, header, home rows, the screen's overlay and the footer.
#include "ui/render.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cinaro/home_rows.h"
#include "cinaro/poster.h"
#include "ui/layout.h"

namespace zr {
namespace {

// The colour that draw_shade blends over a card's lower part, at the alpha of each of its pixel
// rows.
constexpr uint32_t kShadeColor = 0xFF0A0A12;

int screen_width(const Graphics& g) { return static_cast<int>(g.framebuffer.width); }
int screen_height(const Graphics& g) { return static_cast<int>(g.framebuffer.height); }

// Guards every index into `rows` made with `current_row`, which can name no row when `rows` is
// empty.
bool has_row(const AppState& app, size_t row) { return row < app.rows.size(); }

// The selected card of row `row`; a row without an entry counts as at its first card.
size_t selected_column(const AppState& app, size_t row) {
    return row < app.row_columns.size() ? app.row_columns[row] : 0;
}

void draw_row_pill(Graphics& g, const AppState& app, int w) {
    // When `current_row` names no row the pill shows "TRANG CHỦ"; otherwise it shows "HÀNG 2/5 • "
    // and the row's title.
    const std::string label = has_row(app, app.current_row) ? app.rows[app.current_row].title : "TRANG CHỦ";
    const std::string text = "HÀNG " + std::to_string(app.current_row + 1) + "/" + std::to_string(app.rows.size()) +
                             " • " + label;
    const int tw = measure_text(g, text, 12.0f);
    // The pill is the text plus 12 pixels either side, centred on the screen. For w 1024 and tw
    // 300: cx is 350, the pill spans 350 to 674, [L1] is at 314 and [R1] at 682.
    const int cx = (w - tw - 24) / 2;
    draw_text(g, "[L1]", cx - 36, kHeaderTextBaseline, kGrey, 12.0f);
    fill_rounded_rect(g.framebuffer, cx, 17, tw + 24, 32, 16, kSlotColor);
    draw_text(g, text, cx + 12, kHeaderTextBaseline, kWhite, 12.0f);
    draw_text(g, "[R1]", cx + tw + 32, kHeaderTextBaseline, kGrey, 12.0f);
}

void draw_header(Graphics& g, const AppState& app) {
    const int w = screen_width(g);
    fill_rect(g.framebuffer, 0, 0, w, kHeaderH, kBarColor);
    fill_rect(g.framebuffer, 0, kHeaderRuleY, w, kHeaderRuleH, kRed);
    draw_logo(g, kLogoLeft, kLogoTop);
    draw_text(g, "ZR-CINARO", 72, 39, kWhite, 20.0f);
    // The pill counts rows, so it is left out while there are none.
    if (!app.rows.empty()) draw_row_pill(g, app, w);
    // The Brick's screen is 1024 pixels wide, the Smart Pro's 1280.
    const std::string_view device = w < 1025 ? "TrimUI Brick" : "TrimUI Smart Pro";
    draw_text(g, device, w - kRightTextInset, kHeaderTextBaseline, kGrey, 12.0f);
}

void draw_row_title(Graphics& g, const HomeRow& row, int row_y, bool selected) {
    if (!selected) {
        draw_text(g, row.title, kRowLeft, row_y + kRowTitleBaseline, kGrey, 15.0f);
        return;
    }
    fill_rect(g.framebuffer, kRowLeft, row_y + kRowMarkerTop, 4, 20, kRed);
    draw_text(g, row.title, 40, row_y + kRowTitleBaseline, kWhite, 16.0f);
    const std::string count = "(" + std::to_string(row.items.size()) + " phim)";
    // The count follows the title with a 6-pixel gap. The title is measured at its own 16-point
    // size, not at the count's 13.
    draw_text(g, count, 40 + measure_text(g, row.title, 16.0f) + 6, row_y + kRowTitleBaseline, kGrey, 13.0f);
}

// The current row asks for its posters first; its neighbours queue theirs behind; rows farther
// away never start a download.
SharedThumbnail look_up_poster(const CinaroService& service, const RowItem& item, size_t row, size_t current_row) {
    const CardPosterUrls urls = card_poster_urls(item);
    // The distance is taken without subtracting a larger unsigned value. Row 3 with current row 5
    // gives 2, so only the cache is read.
    const size_t distance = row > current_row ? row - current_row : current_row - row;
    // The final argument is true only for the current row itself; its two neighbours pass false.
    if (distance <= 1) return get_poster(service, urls.url, urls.fallback, row == current_row);
    return get_cached_poster(service, urls.url, urls.fallback);
}

// The poster is shared with the cache and never changes, so the drawing context knows it again by
// the reference alone.
void draw_poster(Graphics& g, const SharedThumbnail& poster, int x, int y) {
    if (poster) {
        const ImageView image{poster->pixels, poster->width, poster->height};
        draw_image_rounded(g, poster, image, x, y, kCardW, kCardH, kCardRadius);
        return;
    }
    // Without a poster the card gets a slot-coloured placeholder with a centred caption. A caption
    // 80 pixels wide starts at x + 78.
    fill_rounded_rect(g.framebuffer, x, y, kCardW, kCardH, kCardRadius, kSlotColor);
    const int tw = measure_text(g, "VU-VOZEZE", 13.0f);
    draw_text(g, "VU-VOZEZE", x + (kCardW - tw) / 2, y + 158, kGrey, 13.0f);
}

// Darkens the card's lower part so that its captions read on any poster. It covers the whole
// rectangle, the pixels outside the rounded corners included. Each row is one blended span, clipped
// to the screen once; the straightforward form blends pixel by pixel.
void draw_shade(const Graphics& g, int x, int y) {
    Framebuffer& fb = g.framebuffer;
    for (int r = 0; r < kShadeRows; ++r) {
        const uint8_t alpha = shade_alpha(r);
        // Alpha is 245 × r / 96 in integer steps: row 0 gives 0 and is skipped, row 48 gives 122,
        // row 95 gives 242.
        if (alpha == 0) continue;
        if (!g.straightforward) {
            blend_rect(fb, x, y + kShadeTop + r, kCardW, 1, kShadeColor, alpha);
            continue;
        }
        for (int i = 0; i < kCardW; ++i) blend_pixel(fb, x + i, y + kShadeTop + r, kShadeColor, alpha);
    }
}

void draw_movie_captions(Graphics& g, const Movie& movie, int x, int y) {
    if (movie.quality) {
        const int tw = measure_text(g, *movie.quality, 11.0f);
        // The quality badge grows with its text: the badge starts at x + 8 and the text 6 pixels
        // inside it.
        fill_rounded_rect(g.framebuffer, x + 8, y + 8, tw + 12, 22, 4, 0xD0E50914);
        draw_text(g, *movie.quality, x + 14, y + 23, kWhite, 11.0f);
    }
    // The year badge keeps its width whatever its text; a film without a year shows "2026".
    const std::string year = movie.year ? std::to_string(*movie.year) : "2026";
    // The year badge is fixed at 40 pixels from x + 188, so it ends 8 pixels inside the card's
    // 236-pixel width.
    fill_rounded_rect(g.framebuffer, x + 188, y + 8, 40, 22, 4, 0xD0000000);
    draw_text(g, year, x + 192, y + 23, kWhite, 11.0f);
    // The caption line at y + 302 sits below the one-line title at y + 282; a film without `time`
    // shows "HD Vietsub" there.
    draw_text(g, movie.time ? std::string_view(*movie.time) : "HD Vietsub", x + 8, y + 302, kGrey, 11.0f);
}

// Width of the progress bar of a history card, 0 to 220 pixels.
int watched_width(const HistoryItem& entry) {
    // A zero or negative duration returns before the division. Otherwise 1800 s of 3600 gives 0.5
    // × 220 = 110 pixels. A negative position clamps to 0 and one past the end to 220.
    if (entry.duration_secs <= 0) return 0;
    const float part = static_cast<float>(entry.last_pos_secs) / static_cast<float>(entry.duration_secs) * 220.0f;
    return part <= 0.0f ? 0 : part >= 220.0f ? 220 : static_cast<int>(part);
}

void draw_history_captions(Graphics& g, const HistoryItem& entry, int x, int y) {
    const std::string episode = "Tập " + std::to_string(entry.episode_number);
    const int tw = measure_text(g, episode, 11.0f);
    fill_rounded_rect(g.framebuffer, x + 8, y + 8, tw + 14, 22, 4, 0xD0E50914);
    draw_text(g, episode, x + 14, y + 23, kWhite, 11.0f);
    fill_rounded_rect(g.framebuffer, x + 8, y + 308, 220, 5, 2, 0x80333333);
    // The red fill is drawn over the full 220-pixel track, so the unwatched part keeps the track's
    // colour.
    fill_rounded_rect(g.framebuffer, x + 8, y + 308, watched_width(entry), 5, 2, kRed);
    // Minutes are truncated and negative values clamp to 0. With 1800 of 3600 s the caption is "Đã
    // xem 30/60p". A duration of 59 s or less, which is under one whole minute, shows only the
    // watched minutes.
    const int64_t watched_min = std::max<int64_t>(entry.last_pos_secs / 60, 0);
    const int64_t total_min = std::max<int64_t>(entry.duration_secs / 60, 0);
    const std::string caption = entry.duration_secs > 59 ? "Đã xem " + std::to_string(watched_min) + "/" +
                                                               std::to_string(total_min) + "p"
                                                         : "Đã xem " + std::to_string(watched_min) + "p";
    draw_text(g, caption, x + 8, y + 302, kAmber, 11.0f);
}

void draw_selection_frame(Framebuffer& fb, int x, int y) {
    draw_rect_outline(fb, x - 4, y - 4, kCardW + 8, kCardH + 8, 3, kRed);
    draw_rect_outline(fb, x - 1, y - 1, kCardW + 2, kCardH + 2, 1, kWhite);
}

void draw_card(Graphics& g, const RowItem& item, const SharedThumbnail& poster, int x, int y) {
    // The order matters: the base fill, then the poster, then the shade, then the captions. The
    // texts must land on the darkened part, not under it.
    fill_rounded_rect(g.framebuffer, x, y, kCardW, kCardH, kCardRadius, 0xFF212121);
    draw_poster(g, poster, x, y);
    draw_shade(g, x, y);
    if (const Movie* movie = std::get_if<Movie>(&item)) {
        draw_movie_captions(g, *movie, x, y);
        draw_text_wrapped(g, movie->title, x + 8, y + 282, 220, 1, kWhite, 14.0f);
    } else if (const HistoryItem* entry = std::get_if<HistoryItem>(&item)) {
        draw_history_captions(g, *entry, x, y);
        draw_text_wrapped(g, entry->movie_title, x + 8, y + 282, 220, 1, kWhite, 14.0f);
    }
}

// A row whose list has not come yet, or came empty, shows four empty slots.
void draw_empty_row(Graphics& g, const HomeRow& row, int64_t scroll_x, int card_y) {
    const int w = screen_width(g);
    for (size_t k = 0; k < kEmptyRowSlots; ++k) {
        // Empty slots scroll with the row's selected column, just as real cards do. A row without
        // cards usually sits at column 0.
        const int64_t card_x = card_left(k, scroll_x);
        if (!card_is_drawn(card_x, w)) continue;
        const int x = static_cast<int>(card_x);
        fill_rounded_rect(g.framebuffer, x, card_y, kCardW, kCardH, kCardRadius, kSlotColor);
        if (row.loading) {
            // The two captions use fixed offsets, not measured widths.
            draw_text(g, "Đang tải...", x + 75, card_y + 158, kGrey, 13.0f);
        } else {
            draw_text(g, "Chưa có phim", x + 65, card_y + 158, kGrey, 13.0f);
        }
    }
}

void draw_row(Graphics& g, const AppState& app, const CinaroService& service, size_t i, int row_y) {
    const HomeRow& row = app.rows[i];
    const bool selected = i == app.current_row;
    draw_row_title(g, row, row_y, selected);
    // The scroll keeps the selected card in the second slot. With sel 3, scroll_x is 520, and card
    // 3's left is 28 + 780 − 520 = 288, where card 1 stands unscrolled.
    const size_t sel = selected_column(app, i);
    const int64_t scroll_x = card_scroll_x(sel);
    const int card_y = row_y + kCardTop;
    if (row.items.empty()) {
        draw_empty_row(g, row, scroll_x, card_y);
        return;
    }
    const int w = screen_width(g);
    for (size_t k = 0; k < row.items.size(); ++k) {
        const int64_t card_x = card_left(k, scroll_x);
        // Cards off the screen are skipped before any poster lookup, so hidden cards neither read
        // files nor queue downloads. Skipping them also keeps the int cast below in range.
        if (!card_is_drawn(card_x, w)) continue;
        const int x = static_cast<int>(card_x);
        draw_card(g, row.items[k], look_up_poster(service, row.items[k], i, app.current_row), x, card_y);
        // On Detail, Search and Update no card is framed, though the rows still draw beneath the
        // overlay.
        if (selected && k == sel && app.screen == Screen::Home) draw_selection_frame(g.framebuffer, x, card_y);
    }
}

void draw_rows(Graphics& g, const AppState& app, const CinaroService& service) {
    // With current_row 2, scroll_y is 756 and row 2's top is 20. Row 1 lies at −368; its band
    // reaches −368 + 462 = 94 ≥ 64, so it is still drawn partly. Row 3 at 408 is drawn when 482
    // fits above the footer.
    const int64_t scroll_y = row_scroll_y(app.current_row);
    for (size_t i = 0; i < app.rows.size(); ++i) {
        const int64_t row_y = row_top(i, scroll_y);
        if (row_is_drawn(row_y, screen_height(g))) draw_row(g, app, service, i, static_cast<int>(row_y));
    }
}

std::string_view help_line(const AppState& app) {
    switch (app.screen) {
        case Screen::Home:
            // On the history row [A] resumes at once and [X] deletes the entry. On other rows the
            // same keys open the detail page and search.
            if (has_row(app, app.current_row) && app.rows[app.current_row].is_history) {
                return "[A] XEM TIẾP NGAY    [X] XÓA ĐÃ XEM    [Y] CẬP NHẬT    [L1/R1] ĐỔI HÀNG    [B] THOÁT";
            }
            return "[A] CHI TIẾT & CHỌN TẬP    [X] TÌM KIẾM    [Y] CẬP NHẬT    [L1/R1] ĐỔI HÀNG    [B] THOÁT";
        case Screen::Detail:
            return "[A] PHÁT TẬP ĐÃ CHỌN    [B] TRỞ VỀ    [D-PAD] ĐỔI TẬP";
        case Screen::Search:
            return "[A] NHẬP    [B] ĐÓNG BÀN PHÍM    [D-PAD] DI CHUYỂN";
        case Screen::Update:
            return "[A] BẮT ĐẦU CẬP NHẬT    [B] QUAY LẠI";
    }
    // Reached only for a Screen value outside the four cases; the footer then shows an empty line.
    return {};
}

// "Mục 3 / 12" for the selected card of a row with cards, else "Hàng 2 / 10" for the row.
std::string position_text(const AppState& app) {
    if (has_row(app, app.current_row) && !app.rows[app.current_row].items.empty()) {
        return "Mục " + std::to_string(selected_column(app, app.current_row) + 1) + " / " +
               std::to_string(app.rows[app.current_row].items.size());
    }
    // Reached when the current row has no cards or does not exist; the row number is still shown
    // then.
    return "Hàng " + std::to_string(app.current_row + 1) + " / " + std::to_string(app.rows.size());
}

void draw_footer(Graphics& g, const AppState& app) {
    const int w = screen_width(g);
    const int top = screen_height(g) - kFooterH;
    const int baseline = screen_height(g) - kFooterBaselineUp;
    fill_rect(g.framebuffer, 0, top, w, kFooterH, kBarColor);
    fill_rect(g.framebuffer, 0, top, w, 1, kMutedColor);
    // A status message takes the help line's place for as long as it is not empty.
    if (!app.status.empty()) {
        draw_text(g, app.status, 24, baseline, kAmber, 13.0f);
    } else {
        draw_text(g, help_line(app), 24, baseline, kGrey, 13.0f);
    }
    // The position text appears only on Home, so overlays keep the right end of the footer free.
    if (app.screen == Screen::Home && !app.rows.empty()) {
        draw_text(g, position_text(app), w - kRightTextInset, baseline, kWhite, 13.0f);
    }
}

void draw_overlay(Graphics& g, const AppState& app) {
    switch (app.screen) {
        case Screen::Home:
            return;
        case Screen::Detail:
            // The overlays draw over the finished rows. The detail page darkens the pixels it
            // finds, so the rows must already be there.
            return draw_detail_overlay(g, app);
        case Screen::Search:
            return draw_search_overlay(g, app);
        case Screen::Update:
            return draw_update_overlay(g, app);
    }
}

}  // namespace

void draw_logo(Graphics& g, int x, int y) {
    // The logo is a 38-pixel red square with a white "C". The header places it at (24, 14), left
    // of the app name.
    fill_rounded_rect(g.framebuffer, x, y, kLogoSize, kLogoSize, 6, kRed);
    draw_text(g, "C", x + 11, y + 27, kWhite, 26.0f);
}

void render(Graphics& g, const AppState& app, const CinaroService& service) {
    // Every layer after this draws only parts of the screen, so the whole frame is cleared first.
    // The footer comes last and stays on top of any overlay.
    fill_rect(g.framebuffer, 0, 0, screen_width(g), screen_height(g), kScreenColor);
    draw_header(g, app);
    if (!app.rows.empty()) draw_rows(g, app, service);
    draw_overlay(g, app);
    draw_footer(g, app);
    // Posters scaled for this frame stay for the next; those it did not draw are let go.
    release_unused_images(g);
}

}  // namespace zr
