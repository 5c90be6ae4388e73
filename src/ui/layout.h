// Screen geometry and colours of the interface: where the header, the home rows with their cards,
// the footer and the overlays lie for a screen of W × H pixels. The renderer draws with these, and
// the main loop moves the episode selection with the same grid as the detail page draws.
//
//   int64_t scroll = row_scroll_y(app.current_row);
//   int64_t row_y = row_top(i, scroll);
//   if (row_is_drawn(row_y, H)) { ... }
//   int cols = episode_grid_columns(W);   // 7 on a 1024-wide screen, 9 on a 1280-wide one
//
// Pure arithmetic: any thread may call these. Positions of rows and cards are 64-bit so that any
// selection index gives a defined value; a row or card that passes its visibility test lies close
// enough to the screen for a 32-bit coordinate.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zr {

// Named colours (0xAARRGGBB). Fills store them unchanged, alpha byte included.
inline constexpr uint32_t kWhite = 0xFFFFFFFF;
inline constexpr uint32_t kGrey = 0xFFAAAAAA;
inline constexpr uint32_t kRed = 0xFFE50914;
inline constexpr uint32_t kAmber = 0xFFFFC107;
inline constexpr uint32_t kGreen = 0xFF00E676;
inline constexpr uint32_t kSkyBlue = 0xFF38BDF8;
inline constexpr uint32_t kScreenColor = 0xFF0E0E12;
inline constexpr uint32_t kBarColor = 0xFF181818;    // header band and footer
inline constexpr uint32_t kSlotColor = 0xFF1C1C26;   // row pill, poster placeholder, empty slot
inline constexpr uint32_t kMutedColor = 0xFF2A2A38;  // footer rule, chips, grid cells, separators

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Header band with its red rule along the bottom, and the baseline of its small texts.
inline constexpr int kHeaderH = 68;
inline constexpr int kHeaderRuleY = 66;
inline constexpr int kHeaderRuleH = 2;
inline constexpr int kHeaderTextBaseline = 38;
// The logo square at the header's left end.
inline constexpr int kLogoLeft = 24;
inline constexpr int kLogoTop = 14;
inline constexpr int kLogoSize = 38;
// The device label and the footer's right-hand text start this far from the right edge.
inline constexpr int kRightTextInset = 120;

// Footer band along the bottom, with its texts' baseline above the bottom edge.
inline constexpr int kFooterH = 45;
inline constexpr int kFooterBaselineUp = 17;

// Home rows: one row every 388 pixels; the selected row sits 20 pixels below the top of the
// scrolled area. Titles and cards are placed relative to the row's top.
inline constexpr int kRowPitch = 388;
inline constexpr int kRowScrollMargin = 20;
inline constexpr int kRowTitleBaseline = 95;
inline constexpr int kRowMarkerTop = 78;
inline constexpr int kCardTop = 110;
// A row is drawn only while its band from 74 to 462 below its top meets the area between the
// header (64) and the footer.
inline constexpr int kRowVisibleFrom = 74;
inline constexpr int kRowVisibleTo = 462;
inline constexpr int kRowAreaTop = 64;

// Cards: 236 × 316 every 260 pixels from x 28; from the second card on the selected card stays in
// the second slot.
inline constexpr int kRowLeft = 28;
inline constexpr int kCardPitch = 260;
inline constexpr int kCardW = 236;
inline constexpr int kCardH = 316;
inline constexpr int kCardRadius = 8;
inline constexpr int kEmptyRowSlots = 4;

// The dark shade over a card's lower part: 96 pixel rows from 220 below the card's top.
inline constexpr int kShadeTop = 220;
inline constexpr int kShadeRows = 96;
inline constexpr int kShadeMaxAlpha = 245;

// Detail page: the panel keeps 60 pixels from every edge; episode cells of 110 × 42 every 122 × 54
// pixels from (84, 220), four grid rows to a page.
inline constexpr int kDetailPanelInset = 60;
inline constexpr int kDetailTextLeft = 84;
inline constexpr int kEpisodeGridTop = 220;
inline constexpr int kEpisodeCellPitchX = 122;
inline constexpr int kEpisodeCellPitchY = 54;
inline constexpr int kEpisodeCellW = 110;
inline constexpr int kEpisodeCellH = 42;
inline constexpr int kEpisodeGridRows = 4;

// Update page: a 680 × 380 panel in the middle of the screen.
inline constexpr int kUpdatePanelW = 680;
inline constexpr int kUpdatePanelH = 380;

constexpr int64_t row_scroll_y(size_t current_row) {
    // Rows are few; the cap only keeps absurd indexes from overflowing.
    const int64_t row = static_cast<int64_t>(std::min<size_t>(current_row, 1u << 24));
    return std::max<int64_t>(row * kRowPitch - kRowScrollMargin, 0);
}

constexpr int64_t row_top(size_t index, int64_t scroll_y) {
    return static_cast<int64_t>(std::min<size_t>(index, 1u << 24)) * kRowPitch - scroll_y;
}

constexpr bool row_is_drawn(int64_t row_y, int screen_h) {
    return row_y + kRowVisibleFrom <= screen_h - kFooterH && row_y + kRowVisibleTo >= kRowAreaTop;
}

constexpr int64_t card_scroll_x(size_t selected) {
    const int64_t sel = static_cast<int64_t>(std::min<size_t>(selected, 1u << 24));
    return sel > 1 ? (sel - 1) * kCardPitch : 0;
}

constexpr int64_t card_left(size_t index, int64_t scroll_x) {
    return kRowLeft + static_cast<int64_t>(std::min<size_t>(index, 1u << 24)) * kCardPitch - scroll_x;
}

constexpr bool card_is_drawn(int64_t card_x, int screen_w) { return card_x <= screen_w && card_x + kCardW >= 0; }

// Alpha of the shade on its pixel row `r` (0 to 95): 0 on the first row, 242 on the last.
constexpr uint8_t shade_alpha(int r) { return static_cast<uint8_t>(kShadeMaxAlpha * r / kShadeRows); }

// Columns of the detail page's episode grid; Up and Down on the Detail screen move by this much.
constexpr int episode_grid_columns(int screen_w) {
    return std::max((screen_w - 2 * kDetailTextLeft) / kEpisodeCellPitchX, 1);
}

constexpr Rect episode_cell_rect(int column, int grid_row) {
    return {kDetailTextLeft + kEpisodeCellPitchX * column, kEpisodeGridTop + kEpisodeCellPitchY * grid_row,
            kEpisodeCellW, kEpisodeCellH};
}

// Key (r, c) of the search keyboard: ten keys across the panel with a 2-pixel gap, 52 pixels
// from one key row to the next.
constexpr Rect search_key_rect(int screen_w, int screen_h, int r, int c) {
    const int key_w = (screen_w - 220) / 10;
    return {100 + c * (key_w + 2), screen_h - 316 + 52 * r, key_w, 44};
}

// How far right of its key's left edge a key's text starts.
constexpr int search_key_text_dx(int screen_w) { return (screen_w - 220) / 20 - 6; }

constexpr Rect update_panel_rect(int screen_w, int screen_h) {
    return {(screen_w - kUpdatePanelW) / 2, (screen_h - kUpdatePanelH) / 2, kUpdatePanelW, kUpdatePanelH};
}

}  // namespace zr
