// The detail page: a darkened frame, a panel with the title, its synopsis, one chip per source
// server and a page of the selected server's episodes.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cinaro/servers.h"
#include "common/text.h"
#include "graphics/pixel_lanes.h"
#include "ui/layout.h"
#include "ui/render.h"

namespace zr {
namespace {

// One pixel darkened: each channel at three tenths, the pixel opaque.
uint32_t darkened(uint32_t p) {
    const uint32_t r = ((p >> 16) & 0xFF) * 3 / 10;
    const uint32_t gr = ((p >> 8) & 0xFF) * 3 / 10;
    const uint32_t b = (p & 0xFF) * 3 / 10;
    return 0xFF000000 | r << 16 | gr << 8 | b;
}

// Pixels first .. last - 1 of the back buffer darkened, four at a time with the compiler's generic
// vectors: in 16-bit lanes (p & 0x00FF00FF) holds blue and red, the lanes shifted right by 8 green
// and alpha, and c × 3 / 10 is the same integer division as in `darkened`.
void darken_run(uint32_t* first, uint32_t* last) {
    const U16x8 three = {3, 3, 3, 3, 3, 3, 3, 3};
    const U16x8 ten = {10, 10, 10, 10, 10, 10, 10, 10};
    for (; last - first >= 4; first += 4) {
        const U32x4 v = load4(first);
        const U16x8 br = (U16x8)(v & 0x00FF00FFu) * three / ten;
        const U16x8 ga = ((U16x8)v >> 8) * three / ten;  // green, and alpha that is replaced
        store4(first, (U32x4)br | ((U32x4)ga << 8) | 0xFF000000u);
    }
    for (; first != last; ++first) *first = darkened(*first);
}

// Keeps each channel at three tenths and makes every pixel opaque, so that the panel stands out
// while the rows stay faintly visible around it. The panel is filled right after without reading
// what lies beneath, so the rows and columns that it surely covers (its rectangle less the height
// of its corners at top and bottom) are left as they are: they are overwritten either way. The
// straightforward form darkens every pixel.
void darken(Graphics& g, int panel_x, int panel_y, int panel_w, int panel_h, int panel_radius) {
    Framebuffer& fb = g.framebuffer;
    uint32_t* pixels = fb.pixels.data();
    const int64_t w = static_cast<int64_t>(fb.width);
    const int64_t h = static_cast<int64_t>(fb.height);
    const int64_t x0 = std::clamp<int64_t>(panel_x, 0, w);
    const int64_t x1 = std::clamp<int64_t>(int64_t{panel_x} + panel_w, x0, w);
    const int64_t y0 = std::clamp<int64_t>(int64_t{panel_y} + panel_radius, 0, h);
    const int64_t y1 = std::clamp<int64_t>(int64_t{panel_y} + panel_h - panel_radius, y0, h);
    if (g.straightforward || panel_radius < 0 || x0 >= x1 || y0 >= y1) {
        for (uint32_t& p : fb.pixels) p = darkened(p);
        return;
    }
    darken_run(pixels, pixels + y0 * w);
    for (int64_t row = y0; row < y1; ++row) {
        darken_run(pixels + row * w, pixels + row * w + x0);
        darken_run(pixels + row * w + x1, pixels + (row + 1) * w);
    }
    darken_run(pixels + y1 * w, pixels + h * w);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// The synopsis comes with the HTML paragraph and line-break tags of the catalogue's editor.
std::string plain_description(std::string_view text) {
    return replace_all(replace_all(replace_all(text, "<p>", ""), "</p>", ""), "<br>", " ");
}

// An episode title that is just a number ("7", " 7 ", "+7") reads as that number.
std::optional<uint32_t> episode_number_of(std::string_view title) {
    std::string_view digits = trim_unicode_whitespace(title);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The server chips from x 275, the selected one in red with a white edge; returns the x after the
// last chip.
int draw_server_chips(Graphics& g, const std::vector<std::string>& names, size_t selected) {
    int x = 275;
    for (size_t i = 0; i < names.size(); ++i) {
        const int tw = measure_text(g, names[i], 12.0f);
        const bool chosen = i == selected;
        fill_rounded_rect(g.framebuffer, x, 174, tw + 20, 26, 6, chosen ? kRed : kMutedColor);
        if (chosen) draw_rect_outline(g.framebuffer, x, 174, tw + 20, 26, 1, kWhite);
        draw_text(g, names[i], x + 10, 192, chosen ? kWhite : kGrey, 12.0f);
        x += tw + 28;
    }
    return x;
}

// The page of the grid that holds the selected episode, and the page line when there are more.
void draw_episode_grid(Graphics& g, const std::vector<Episode>& episodes, size_t selected) {
    const int w = static_cast<int>(g.framebuffer.width);
    const int h = static_cast<int>(g.framebuffer.height);
    const size_t cols = static_cast<size_t>(episode_grid_columns(w));
    const size_t page_size = cols * kEpisodeGridRows;
    const size_t n = episodes.size();
    const size_t page = selected / page_size;
    const size_t first = page * page_size;
    const size_t last = std::min(n, first + page_size);
    for (size_t i = first; i < last; ++i) {
        const size_t k = i - first;
        const Rect cell = episode_cell_rect(static_cast<int>(k % cols), static_cast<int>(k / cols));
        if (i == selected) {
            fill_rounded_rect(g.framebuffer, cell.x, cell.y, cell.w, cell.h, 8, kRed);
            draw_rect_outline(g.framebuffer, cell.x, cell.y, cell.w, cell.h, 2, kWhite);
        } else {
            fill_rounded_rect(g.framebuffer, cell.x, cell.y, cell.w, cell.h, 8, kMutedColor);
        }
        draw_text(g, episode_label(episodes[i].title), cell.x + 12, cell.y + 26, kWhite, 13.0f);
    }
    const size_t pages = (n + page_size - 1) / page_size;
    if (pages > 1) {
        const std::string line = "Trang " + std::to_string(page + 1) + "/" + std::to_string(pages) + " (Tổng " +
                                 std::to_string(n) + " tập)";
        draw_text(g, line, w - 280, h - 115, kAmber, 12.0f);
    }
}

void draw_detail(Graphics& g, const AppState& app, const MovieDetail& detail) {
    const int w = static_cast<int>(g.framebuffer.width);
    const int h = static_cast<int>(g.framebuffer.height);
    draw_text(g, detail.title, kDetailTextLeft, 102, kWhite, 22.0f);
    draw_text_wrapped(g, plain_description(detail.description), kDetailTextLeft, 134, w - 2 * kDetailTextLeft, 2,
                      kGrey, 13.0f);
    const std::vector<std::string> names = server_names(detail.episodes);
    const size_t server = std::min(app.server_index, names.size() - 1);
    draw_text(g, "MÁY CHỦ (SERVER):", kDetailTextLeft, 190, kAmber, 14.0f);
    draw_text(g, "[L1]", 240, 190, kGrey, 12.0f);
    const int chips_end = draw_server_chips(g, names, server);
    draw_text(g, "[R1]", chips_end + 4, 190, kGrey, 12.0f);
    const std::vector<Episode> episodes = server_episodes(detail.episodes, names[server]);
    if (episodes.empty()) {
        draw_text(g, "Không có tập phim nào trên máy chủ này.", kDetailTextLeft, 240, kGrey, 14.0f);
    } else {
        draw_episode_grid(g, episodes, app.episode_index);
    }
    draw_text(g, "[L1/R1] ĐỔI MÁY CHỦ    [D-PAD] CHỌN TẬP    [A] PHÁT VIDEO    [B] ĐÓNG", kDetailTextLeft, h - 86,
              kGrey, 13.0f);
}

}  // namespace

std::string episode_label(std::string_view title) {
    const std::optional<uint32_t> number = episode_number_of(title);
    if (!number) return std::string(title);
    const std::string digits = std::to_string(*number);
    return "Tập " + (digits.size() < 2 ? "0" + digits : digits);
}

void draw_detail_overlay(Graphics& g, const AppState& app) {
    Framebuffer& fb = g.framebuffer;
    const int w = static_cast<int>(fb.width);
    const int h = static_cast<int>(fb.height);
    const int inset = kDetailPanelInset;
    constexpr int kPanelRadius = 16;
    darken(g, inset, inset, w - 2 * inset, h - 2 * inset, kPanelRadius);
    fill_rounded_rect(fb, inset, inset, w - 2 * inset, h - 2 * inset, kPanelRadius, 0xFF181822);
    draw_rect_outline(fb, inset, inset, w - 2 * inset, h - 2 * inset, 2, kRed);
    if (!app.detail) {
        draw_text(g, "Đang kết nối tải chi tiết phim...", 90, 140, kWhite, 16.0f);
        return;
    }
    draw_detail(g, app, *app.detail);
}

}  // namespace zr
