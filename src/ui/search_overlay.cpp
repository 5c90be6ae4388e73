// The search keyboard: a panel over the lower part of the rows with the typed query and the
// 4 × 10 keys, the cursor key in red. The rows stay visible around it.
#include <string>

#include "ui/layout.h"
#include "ui/render.h"
#include "ui/search_keys.h"

namespace zr {
namespace {

// Lays out all 40 keys from `search_key_rect`, so their positions follow the frame size and not
// the panel drawn by the caller. Only the key at (`keyboard_row`, `keyboard_col`) is drawn red
// with a white outline; the others are dark.
void draw_keys(Graphics& g, const AppState& app) {
    const int w = static_cast<int>(g.framebuffer.width);
    const int h = static_cast<int>(g.framebuffer.height);
    const int text_dx = search_key_text_dx(w);
    for (size_t r = 0; r < kSearchKeyRows; ++r) {
        for (size_t c = 0; c < kSearchKeyCols; ++c) {
            const Rect key = search_key_rect(w, h, static_cast<int>(r), static_cast<int>(c));
            if (r == app.keyboard_row && c == app.keyboard_col) {
                fill_rounded_rect(g.framebuffer, key.x, key.y, key.w, key.h, 6, kRed);
                draw_rect_outline(g.framebuffer, key.x, key.y, key.w, key.h, 2, kWhite);
            } else {
                fill_rounded_rect(g.framebuffer, key.x, key.y, key.w, key.h, 6, 0xFF282836);
            }
            // Each label starts at the same offset `text_dx` from its key's left edge, computed
            // once per frame width, and is not centred on its own text. A two-character key such
            // as "OK" therefore starts where a single letter does.
            draw_text(g, SEARCH_KEYS[r][c], key.x + text_dx, key.y + 28, kWhite, 15.0f);
        }
    }
}

}  // namespace

// The panel is inset 80 px on each side and spans from `h - 400` to `h - 60`. For a 1280 × 720
// frame that is (80, 320), 1120 × 340. The query field sits 20 px inside it.
void draw_search_overlay(Graphics& g, const AppState& app) {
    Framebuffer& fb = g.framebuffer;
    const int w = static_cast<int>(fb.width);
    const int h = static_cast<int>(fb.height);
    fill_rounded_rect(fb, 80, h - 400, w - 160, 340, 16, 0xEE161622);
    draw_rect_outline(fb, 80, h - 400, w - 160, 340, 2, kRed);
    fill_rounded_rect(fb, 100, h - 380, w - 200, 48, 8, 0xFF0D0D14);
    // With an empty query the field shows a hint text. Otherwise an underscore after the typed
    // text stands for the cursor.
    const std::string query = app.search_query.empty() ? "Nhập tên phim cần tìm kiếm..." : app.search_query + "_";
    draw_text(g, query, 115, h - 350, kWhite, 16.0f);
    draw_keys(g, app);
    // The control hint sits at `h - 75`, just above the panel's lower edge at `h - 60`.
    draw_text(g, "[D-PAD] DI CHUYỂN    [A] CHỌN KÝ TỰ    [B] ĐÓNG", 104, h - 75, kGrey, 12.0f);
}

}  // namespace zr
