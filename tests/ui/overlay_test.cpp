// The detail, search and update overlays, checked pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/app_state.h"
#include "ui/render.h"
#include "ui_test_support.h"

namespace zr {
namespace {

using test::Canvas;
using test::text_at;

// Each episode's stream URL ends in its number. The server stays empty unless given, and only the
// server chip test gives one.
Episode episode(uint32_t number, std::string title, std::optional<std::string> server = std::nullopt) {
    return Episode{number, std::move(title), "https://stream.example/" + std::to_string(number), std::move(server)};
}

// Forty episodes titled "1" to "40", so the labels read "Tập 01" to "Tập 40". The panel must strip
// the HTML tags in the description and join its parts into one line.
MovieDetail forty_episodes() {
    MovieDetail d;
    d.id = "m1";
    d.title = "Phim Thử";
    d.description = "<p>Dòng một</p><br>Dòng hai";
    for (uint32_t i = 1; i <= 40; ++i) d.episodes.push_back(episode(i, std::to_string(i)));
    return d;
}

// A frame as the renderer leaves it before the overlay: background, header band and red rule.
void draw_frame_below(Canvas& c) {
    // Each fill gives the darken checks a known colour to read back: the header band at y 10, the
    // red rule at y 66, and plain background at y 300.
    fill_rect(c.fb, 0, 0, c.w(), c.h(), kScreenColor);
    fill_rect(c.fb, 0, 0, c.w(), kHeaderH, kBarColor);
    fill_rect(c.fb, 0, kHeaderRuleY, c.w(), kHeaderRuleH, kRed);
}

TEST(DetailOverlay, DarkensThePanelsSurroundings) {
    Canvas c(1024, 768);
    draw_frame_below(c);
    AppState app;
    app.screen = Screen::Detail;
    app.detail = forty_episodes();
    draw_detail_overlay(c.g, app);
    EXPECT_EQ(c.at(10, 10), 0xFF070707u);  // header band 0x18 → 7
    EXPECT_EQ(c.at(10, 66), 0xFF440206u);  // red rule E5 09 14 → 44 02 06
    EXPECT_EQ(c.at(10, 300), 0xFF040405u); // background 0E 0E 12 → 04 04 05
    // Panel: filled inside, red edge 2 pixels wide, rounded corner left darkened.
    EXPECT_EQ(c.at(60, 300), kRed);
    EXPECT_EQ(c.at(61, 300), kRed);
    EXPECT_EQ(c.at(62, 300), 0xFF181822u);
    // The right edge at x 963 mirrors the left edge at x 60. The panel leaves 60 pixels on each
    // side of the 1024-pixel screen, so it is 904 wide.
    EXPECT_EQ(c.at(963, 300), kRed);
    // The bottom edge's last row, y 707, also sits 60 pixels above the 768-pixel bottom, so y 708
    // is darkened background again.
    EXPECT_EQ(c.at(500, 707), kRed);
    EXPECT_EQ(c.at(500, 708), 0xFF040405u);
    // text_at checks a string drawn at a given origin, colour and size. The description appears
    // with its tags removed and its two parts joined by one space.
    EXPECT_TRUE(text_at(c, "Phim Thử", 84, 102, kWhite, 22.0f));
    EXPECT_TRUE(text_at(c, "Dòng một Dòng hai", 84, 134, kGrey, 13.0f));
    EXPECT_TRUE(text_at(c, "MÁY CHỦ (SERVER):", 84, 190, kAmber, 14.0f));
    // The key-hint footer starts 86 pixels above the bottom edge, so its place follows the screen
    // height.
    EXPECT_TRUE(text_at(c, "[L1/R1] ĐỔI MÁY CHỦ    [D-PAD] CHỌN TẬP    [A] PHÁT VIDEO    [B] ĐÓNG", 84, 768 - 86,
                        kGrey, 13.0f));
}

// 40 episodes on a 1024-wide screen: 7 columns, 28 a page; index 29 shows the second page with
// episodes 28 to 34 in the first grid row and 35 to 39 in the second.
TEST(DetailOverlay, ShowsThePageOfTheSelectedEpisode) {
    Canvas c(1024, 768);
    draw_frame_below(c);
    AppState app;
    app.screen = Screen::Detail;
    app.detail = forty_episodes();
    app.episode_index = 29;
    draw_detail_overlay(c.g, app);

    // Cell of index 28 (grid row 0, column 0) and of index 29 (column 1), selected.
    EXPECT_EQ(c.at(88, 255), kMutedColor);
    // Labels show the episode title, not the index: index 28 is titled "29". The label starts 12
    // pixels into a cell that begins at x 84.
    EXPECT_TRUE(text_at(c, "Tập 29", 96, 246, kWhite, 13.0f));
    // Column 1 starts at x 84 + 122 = 206. The selected cell's first two columns are its white
    // edge, and x 208 is already its red fill.
    EXPECT_EQ(c.at(206, 240), kWhite);
    EXPECT_EQ(c.at(207, 240), kWhite);
    EXPECT_EQ(c.at(208, 255), kRed);
    // The top edge is also white for 2 pixels: grid row 0 begins at y 220, so y 221 is white and y
    // 222 is red.
    EXPECT_EQ(c.at(260, 221), kWhite);
    EXPECT_EQ(c.at(260, 222), kRed);
    EXPECT_EQ(c.at(205, 240), 0xFF181822u);  // 12-pixel gap between the cells
    EXPECT_TRUE(text_at(c, "Tập 30", 218, 246, kWhite, 13.0f));
    // Index 34 closes grid row 0 in column 6; 35 opens row 1; 39 is its fifth cell, then nothing.
    EXPECT_EQ(c.at(84 + 122 * 6 + 4, 255), kMutedColor);
    // Index 34 falls in column 34 − 28 = 6, so its cell at x 84 + 122 × 6 carries "Tập 35".
    EXPECT_TRUE(text_at(c, "Tập 35", 84 + 122 * 6 + 12, 246, kWhite, 13.0f));
    // Grid rows are 54 pixels apart: index 35, titled "36", opens row 1 with its label at y 246 +
    // 54 = 300.
    EXPECT_TRUE(text_at(c, "Tập 36", 96, 300, kWhite, 13.0f));
    EXPECT_TRUE(text_at(c, "Tập 40", 84 + 122 * 4 + 12, 300, kWhite, 13.0f));
    // Index 39 in column 4 is the last episode, so the column-5 cell position keeps the panel
    // colour.
    EXPECT_EQ(c.at(84 + 122 * 5 + 4, 309), 0xFF181822u);
    // A third grid row would begin at y 220 + 2 × 54 = 328; nothing is drawn there on this page.
    EXPECT_EQ(c.at(88, 328 + 20), 0xFF181822u);
    // 40 episodes at 28 a page make ceil(40 / 28) = 2 pages. The page line sits 280 pixels from
    // the right and 115 from the bottom.
    EXPECT_TRUE(text_at(c, "Trang 2/2 (Tổng 40 tập)", 1024 - 280, 768 - 115, kAmber, 12.0f));
}

TEST(DetailOverlay, OnePageDrawsNoPageLine) {
    Canvas c(1280, 720);
    draw_frame_below(c);
    AppState app;
    app.screen = Screen::Detail;
    app.detail = forty_episodes();
    // At 1280 wide the grid has 9 columns. A page is still 4 grid rows, as 28 / 7 gives on the
    // narrow screen.
    app.detail->episodes.resize(36);  // 9 columns × 4 rows: exactly one page
    app.episode_index = 35;
    draw_detail_overlay(c.g, app);
    // Index 35 is in grid row 35 / 9 = 3 and column 35 mod 9 = 8. Its top edge at y 220 + 54 × 3
    // is white, and 4 pixels lower the fill is red.
    EXPECT_EQ(c.at(84 + 122 * 8 + 20, 220 + 54 * 3), kWhite);  // index 35: last cell of the page
    EXPECT_EQ(c.at(84 + 122 * 8 + 20, 220 + 54 * 3 + 4), kRed);
    // With one page, no amber pixel appears where the page line would stand, between 130 and 100
    // pixels above the bottom right.
    for (int y = 720 - 130; y < 720 - 100; ++y) {
        for (int x = 1280 - 280; x < 1280 - 70; ++x) ASSERT_NE(c.at(x, y), kAmber) << x << "," << y;
    }
}

TEST(DetailOverlay, ServerChipsMarkTheSelectedServer) {
    Canvas c(1024, 768);
    draw_frame_below(c);
    AppState app;
    app.screen = Screen::Detail;
    app.detail = MovieDetail{};
    app.detail->title = "T";
    app.detail->episodes = {episode(1, "1", "ZRP"), episode(1, "1", "Ophim")};
    app.server_index = 7;  // beyond the list: the last server
    draw_detail_overlay(c.g, app);
    const int first_w = measure_text(c.g, "ZRP", 12.0f);
    // Chips run from x 275. The second chip begins the first chip's text width plus 28 pixels
    // further on, so its place follows the font.
    const int second_x = 275 + first_w + 28;
    // The unselected first chip is filled with kMutedColor, and its name is drawn in grey 10
    // pixels in from the chip's left.
    EXPECT_EQ(c.at(278, 198), kMutedColor);
    EXPECT_TRUE(text_at(c, "ZRP", 285, 192, kGrey, 12.0f));
    // The selected chip has a white top edge at y 174 and red fill by y 176, with its name in
    // white.
    EXPECT_EQ(c.at(second_x + 3, 174), kWhite);
    EXPECT_EQ(c.at(second_x + 3, 176), kRed);
    EXPECT_TRUE(text_at(c, "Ophim", second_x + 10, 192, kWhite, 12.0f));
    // The [L1] hint stands left of the chips at x 240; the [R1] hint starts 4 pixels past the last
    // chip's end.
    EXPECT_TRUE(text_at(c, "[L1]", 240, 190, kGrey, 12.0f));
    EXPECT_TRUE(text_at(c, "[R1]", second_x + measure_text(c.g, "Ophim", 12.0f) + 28 + 4, 190, kGrey, 12.0f));
}

TEST(DetailOverlay, WithoutEpisodesOrDetail) {
    Canvas c(1024, 768);
    draw_frame_below(c);
    AppState app;
    app.screen = Screen::Detail;
    app.detail = MovieDetail{};
    draw_detail_overlay(c.g, app);
    // With no episodes, a single chip labelled "Mặc định" is drawn in the selected white.
    EXPECT_TRUE(text_at(c, "Mặc định", 285, 192, kWhite, 12.0f));
    EXPECT_TRUE(text_at(c, "Không có tập phim nào trên máy chủ này.", 84, 240, kGrey, 14.0f));
    EXPECT_TRUE(text_at(c, "[L1/R1] ĐỔI MÁY CHỦ    [D-PAD] CHỌN TẬP    [A] PHÁT VIDEO    [B] ĐÓNG", 84, 768 - 86,
                        kGrey, 13.0f));

    // A fresh, unfilled canvas, so only what the loading view draws is read back.
    Canvas empty(1024, 768);
    app.detail.reset();
    draw_detail_overlay(empty.g, app);
    EXPECT_TRUE(text_at(empty, "Đang kết nối tải chi tiết phim...", 90, 140, kWhite, 16.0f));
    // With no detail at all, the loading text replaces the panel body. No grey footer pixel
    // appears along y 768 − 90 from x 84 to 599.
    for (int x = 84; x < 600; ++x) ASSERT_NE(empty.at(x, 768 - 90), kGrey);
}

// After trimming whitespace (including no-break and ideographic spaces) and one optional leading
// "+", a title of digits that fits in 32 bits becomes "Tập" plus the number. The number is padded
// to two digits, and "007" gives 07. Any other title comes back unchanged: 4294967296 is too
// large, and "-5", "++1", "1 2" and the empty string fail the form.
TEST(DetailOverlay, EpisodeLabels) {
    const struct {
        const char* title;
        const char* label;
    } cases[] = {
        {"1", "Tập 01"},          {" 7 ", "Tập 07"},    {"+5", "Tập 05"},          {"12", "Tập 12"},
        {"105", "Tập 105"},       {"007", "Tập 07"},    {"\u00a0" "9\u3000", "Tập 09"},
        {"4294967295", "Tập 4294967295"},               {"4294967296", "4294967296"}, {"-5", "-5"},
        {"Tập 3", "Tập 3"},       {"", ""},             {"+", "+"},                {"1 2", "1 2"},
        {" x ", " x "},           {"++1", "++1"},
    };
    for (const auto& c : cases) EXPECT_EQ(episode_label(c.title), c.label) << "title \"" << c.title << "\"";
}

// w and h are the screen size and key_w the key width. pitch is the step from one key's left edge
// to the next, key_w + 2 in both cases, and text_dx is the label's offset inside a key.
struct KeyboardGeometry {
    int w, h, key_w, pitch, text_dx;
};

class SearchOverlay : public ::testing::TestWithParam<KeyboardGeometry> {};

// The keyboard is 4 rows of 10 keys starting at x 100. Row r's top is at h − 316 + 52r, since keys
// are 44 pixels tall with an 8-pixel gap between rows.
TEST_P(SearchOverlay, KeysLieOnTheirGrid) {
    const KeyboardGeometry k = GetParam();
    Canvas c(k.w, k.h);
    fill_rect(c.fb, 0, 0, k.w, k.h, kScreenColor);
    AppState app;
    app.screen = Screen::Search;
    app.keyboard_row = 2;
    app.keyboard_col = 9;
    draw_search_overlay(c.g, app);
    const uint32_t panel = 0xEE161622;
    const uint32_t key = 0xFF282836;
    // The panel's red edge is 2 pixels wide from x 80; x 79 keeps the background filled above.
    EXPECT_EQ(c.at(80, k.h - 200), kRed);
    EXPECT_EQ(c.at(82, k.h - 200), panel);
    EXPECT_EQ(c.at(79, k.h - 200), kScreenColor);
    // The input field starts near h − 340, and the placeholder is shown because nothing has been
    // typed.
    EXPECT_EQ(c.at(110, k.h - 340), 0xFF0D0D14u);
    EXPECT_TRUE(text_at(c, "Nhập tên phim cần tìm kiếm...", 115, k.h - 350, kWhite, 16.0f));
    for (int r = 0; r < 4; ++r) {
        const int y = k.h - 316 + 52 * r;
        for (int col = 0; col < 10; ++col) {
            const int x = 100 + col * k.pitch;
            const bool cursor = r == 2 && col == 9;
            // x + 2 and x + key_w − 3 lie inside each key, near both of its sides. The cursor key
            // reads red there and every other key reads the key colour.
            EXPECT_EQ(c.at(x + 2, y + 40), cursor ? kRed : key) << r << "," << col;
            EXPECT_EQ(c.at(x + k.key_w - 3, y + 40), cursor ? kRed : key) << r << "," << col;
            EXPECT_EQ(c.at(x + k.key_w, y + 22), panel) << r << "," << col;  // the 2-pixel gap
            EXPECT_EQ(c.at(x + k.key_w + 1, y + 22), panel) << r << "," << col;
        }
        EXPECT_EQ(c.at(100 + 20, y + 44), panel);  // 8 pixels between key rows
    }
    // The cursor key "-" carries a white edge 2 pixels wide.
    const int cx = 100 + 9 * k.pitch;
    // Keyboard row 2 starts at h − 316 + 2 × 52.
    const int cy = k.h - 316 + 104;
    // x and x + 1 are the cursor key's left edge; x + key_w − 1 is the outer column of its right
    // edge.
    EXPECT_EQ(c.at(cx, cy + 22), kWhite);
    EXPECT_EQ(c.at(cx + 1, cy + 22), kWhite);
    EXPECT_EQ(c.at(cx + k.key_w - 1, cy + 22), kWhite);
    EXPECT_TRUE(text_at(c, "-", cx + k.text_dx, cy + 28, kWhite, 15.0f));
    EXPECT_TRUE(text_at(c, "1", 100 + k.text_dx, k.h - 316 + 28, kWhite, 15.0f));
    // The last keyboard row, 3 × 52 = 156 below the first, ends with "<-" in column 8 and "OK" in
    // column 9.
    EXPECT_TRUE(text_at(c, "<-", 100 + 8 * k.pitch + k.text_dx, k.h - 316 + 156 + 28, kWhite, 15.0f));
    EXPECT_TRUE(text_at(c, "OK", 100 + 9 * k.pitch + k.text_dx, k.h - 316 + 156 + 28, kWhite, 15.0f));
    EXPECT_TRUE(text_at(c, "[D-PAD] DI CHUYỂN    [A] CHỌN KÝ TỰ    [B] ĐÓNG", 104, k.h - 75, kGrey, 12.0f));
}

// At 1024 the keys are 80 wide and 82 apart; at 1280 they are 106 wide and 108 apart. Ten keys
// from x 100 therefore end at 918 and 1178.
INSTANTIATE_TEST_SUITE_P(BothScreens, SearchOverlay,
                         ::testing::Values(KeyboardGeometry{1024, 768, 80, 82, 34},
                                           KeyboardGeometry{1280, 720, 106, 108, 47}));

TEST(SearchOverlayQuery, TypedTextEndsWithTheCursorMark) {
    Canvas c(1024, 768);
    AppState app;
    app.screen = Screen::Search;
    app.search_query = "ABC 123";
    draw_search_overlay(c.g, app);
    // The typed query is followed by an underscore as its cursor, drawn where the placeholder
    // goes.
    EXPECT_TRUE(text_at(c, "ABC 123_", 115, 768 - 350, kWhite, 16.0f));
}

// The screen size and the update panel's top-left corner on that screen.
struct PanelPlace {
    int w, h, px, py;
};

class UpdateOverlay : public ::testing::TestWithParam<PanelPlace> {};

TEST_P(UpdateOverlay, PanelAndProgressWhileInstalling) {
    const PanelPlace p = GetParam();
    Canvas c(p.w, p.h);
    fill_rect(c.fb, 0, 0, p.w, p.h, kScreenColor);
    AppState app;
    app.screen = Screen::Update;
    app.update_info = UpdateInfo{"zr-cinaro", "ZR-Cinaro", "1.0.1", "9.1 MB", "https://x/p.zip", "Ghi chú mới", true};
    app.update_is_newer = true;
    app.update_progress = 50;
    app.update_status = "Đang kiểm tra tính toàn vẹn gói tin...";
    draw_update_overlay(c.g, app);

    // Outside the panel, both at the screen corner and one pixel left of px, the pixel reads
    // 0xBB0B0F19.
    EXPECT_EQ(c.at(5, 5), 0xBB0B0F19u);
    EXPECT_EQ(c.at(p.px - 1, p.py + 200), 0xBB0B0F19u);
    EXPECT_EQ(c.at(p.px, p.py + 200), kRed);
    EXPECT_EQ(c.at(p.px + 2, p.py + 200), 0xFF151D30u);
    // px + 679 is the last red column, so the panel is 680 wide; its bottom edge lies at py + 379.
    EXPECT_EQ(c.at(p.px + 679, p.py + 200), kRed);
    EXPECT_EQ(c.at(p.px + 680, p.py + 200), 0xBB0B0F19u);
    EXPECT_EQ(c.at(p.px + 300, p.py + 379), kRed);
    // Title band with square lower corners, edged in red.
    EXPECT_EQ(c.at(p.px + 2, p.py + 49), 0xFF1E293Bu);
    EXPECT_EQ(c.at(p.px + 300, p.py + 51), kRed);
    EXPECT_EQ(c.at(p.px + 300, p.py + 53), 0xFF151D30u);
    // The title names whatever host app_store_host() returns, so the expected string is built from
    // it.
    EXPECT_TRUE(text_at(c, "CẬP NHẬT ỨNG DỤNG (" + std::string(app_store_host()) + ")", p.px + 24, p.py + 34, kAmber,
                        18.0f));
    // With a newer version, the line pairs the offered version with the running 1.0.0, in green.
    EXPECT_TRUE(text_at(c, "v1.0.1 (Bản mới)  ←  v1.0.0 (Hiện tại)", p.px + 160, p.py + 84, kGreen, 15.0f));
    EXPECT_TRUE(text_at(c, "9.1 MB", p.px + 160, p.py + 118, kWhite, 14.0f));
    EXPECT_TRUE(text_at(c, "https://" + std::string(app_store_host()) + "/api/v1/apps", p.px + 160, p.py + 152,
                        kSkyBlue, 14.0f));
    EXPECT_TRUE(text_at(c, "Ghi chú mới", p.px + 160, p.py + 186, 0xFFCBD5E1, 13.0f));
    // Half of the 624-pixel track is red.
    const int y = p.py + 275;
    // Progress 50 of 100 over the 624-pixel track colours 312 columns, offsets 28 to 339 from px,
    // in red.
    EXPECT_EQ(c.at(p.px + 28, y), kRed);
    EXPECT_EQ(c.at(p.px + 28 + 311, y), kRed);
    EXPECT_EQ(c.at(p.px + 28 + 312, y), 0xFF383838u);
    EXPECT_EQ(c.at(p.px + 28 + 623, y), 0xFF383838u);
    EXPECT_EQ(c.at(p.px + 28 + 624, y), 0xFF151D30u);
    // Rows py + 269 and py + 280 are panel colour, so the track lies within rows py + 270 to py +
    // 279.
    EXPECT_EQ(c.at(p.px + 28 + 100, p.py + 269), 0xFF151D30u);
    EXPECT_EQ(c.at(p.px + 28 + 100, p.py + 280), 0xFF151D30u);
    EXPECT_TRUE(text_at(c, "Tiến trình: 50%", p.px + 28, p.py + 262, kWhite, 12.0f));
    EXPECT_TRUE(text_at(c, "Đang kiểm tra tính toàn vẹn gói tin...", p.px + 28, p.py + 314, kAmber, 13.0f));
    EXPECT_EQ(c.at(p.px + 300, p.py + 326), kMutedColor);
    EXPECT_TRUE(text_at(c, "Đang thực hiện cập nhật... Vui lòng không tắt máy!", p.px + 28, p.py + 358, kGrey,
                        13.0f));
    EXPECT_NE(c.at(p.px + 600, p.py + 340), 0xFF334155u);  // no close button while installing
}

TEST_P(UpdateOverlay, FinishedInstallFillsTheBarInGreen) {
    const PanelPlace p = GetParam();
    Canvas c(p.w, p.h);
    AppState app;
    app.screen = Screen::Update;
    app.update_progress = 100;
    app.update_done = true;
    app.update_status = "Cập nhật v1.0.1 thành công! Nhấn [A] để khởi động lại.";
    draw_update_overlay(c.g, app);
    // Once done, the whole 624-pixel track is green instead of red.
    EXPECT_EQ(c.at(p.px + 28, p.py + 275), kGreen);
    EXPECT_EQ(c.at(p.px + 28 + 623, p.py + 275), kGreen);
    EXPECT_EQ(c.at(p.px + 28 + 624, p.py + 275), 0xFF151D30u);
    EXPECT_TRUE(text_at(c, app.update_status, p.px + 28, p.py + 314, kGreen, 13.0f));
    // A green restart button with black text takes the place of the wait text, and the grey close
    // button sits at px + 545.
    EXPECT_EQ(c.at(p.px + 30, p.py + 340), kGreen);
    EXPECT_TRUE(text_at(c, "[A] KHỞI ĐỘNG LẠI", p.px + 48, p.py + 358, 0xFF000000, 13.0f));
    EXPECT_EQ(c.at(p.px + 545, p.py + 340), 0xFF334155u);
    EXPECT_TRUE(text_at(c, "[B] ĐÓNG", p.px + 570, p.py + 358, kWhite, 13.0f));
}

// Both places centre a 680 × 380 panel: (1024 − 680) / 2 = 172 and (768 − 380) / 2 = 194; (1280 −
// 680) / 2 = 300 and (720 − 380) / 2 = 170.
INSTANTIATE_TEST_SUITE_P(BothScreens, UpdateOverlay,
                         ::testing::Values(PanelPlace{1024, 768, 172, 194}, PanelPlace{1280, 720, 300, 170}));

// The version line and the button row follow the update states by the first case that holds.
TEST(UpdateOverlayStates, VersionLineAndButtons) {
    // The panel corner on a 1024 × 768 screen, as in the parameterised tests.
    const int px = 172, py = 194;
    // Same version, not newer: the line says it is already the latest, in amber, and button A
    // offers a reinstall from the server.
    AppState same;
    same.update_info = UpdateInfo{"zr-cinaro", "ZR-Cinaro", "1.0.0", "8 MB", "u", "n", false};
    AppState checking = same;
    checking.update_checking = true;
    AppState failed;
    failed.update_error = "Không thể kết nối đến máy chủ " + std::string(app_store_host());
    AppState idle;

    Canvas a(1024, 768);
    draw_update_overlay(a.g, same);
    EXPECT_TRUE(text_at(a, "v1.0.0 (Đã là phiên bản mới nhất)", px + 160, py + 84, kAmber, 15.0f));
    EXPECT_EQ(a.at(px + 30, py + 340), kRed);
    EXPECT_TRUE(text_at(a, "[A] CÀI LẠI TỪ MÁY CHỦ", px + 42, py + 358, kWhite, 13.0f));
    EXPECT_FALSE(text_at(a, "[A] CẬP NHẬT NGAY", px + 42, py + 358, kWhite, 13.0f));
    EXPECT_EQ(a.at(px + 545, py + 340), 0xFF334155u);

    // A check that found a newer version offers to update now.
    AppState newer = same;
    // Changing only the version and the newer flag turns the same line green and button A into
    // "update now".
    newer.update_info->version = "1.0.1";
    newer.update_is_newer = true;
    newer.update_status = "Tìm thấy phiên bản mới! Nhấn [A] để tải & cài đặt.";
    Canvas n(1024, 768);
    draw_update_overlay(n.g, newer);
    EXPECT_TRUE(text_at(n, "v1.0.1 (Bản mới)  ←  v1.0.0 (Hiện tại)", px + 160, py + 84, kGreen, 15.0f));
    EXPECT_EQ(n.at(px + 30, py + 340), kRed);
    EXPECT_TRUE(text_at(n, "[A] CẬP NHẬT NGAY", px + 42, py + 358, kWhite, 13.0f));
    EXPECT_FALSE(text_at(n, "[A] CÀI LẠI TỪ MÁY CHỦ", px + 42, py + 358, kWhite, 13.0f));
    EXPECT_EQ(n.at(px + 545, py + 340), 0xFF334155u);

    // A new check keeps the earlier result's lines but shows the wait text instead of buttons.
    Canvas b(1024, 768);
    draw_update_overlay(b.g, checking);
    EXPECT_TRUE(text_at(b, "v1.0.0 (Đã là phiên bản mới nhất)", px + 160, py + 84, kAmber, 15.0f));
    EXPECT_TRUE(text_at(b, "8 MB", px + 160, py + 118, kWhite, 14.0f));
    // While checking, the earlier update_info lines stay, but no red A button is drawn.
    EXPECT_TRUE(text_at(b, "Đang thực hiện cập nhật... Vui lòng không tắt máy!", px + 28, py + 358, kGrey, 13.0f));
    EXPECT_NE(b.at(px + 30, py + 340), kRed);

    Canvas f(1024, 768);
    draw_update_overlay(f.g, failed);
    // With an error and no update_info, the error takes the version line in red at 13 points.
    EXPECT_TRUE(text_at(f, *failed.update_error, px + 160, py + 84, kRed, 13.0f));
    // The size and the notes still show fixed text even though no update_info was fetched.
    EXPECT_TRUE(text_at(f, "~8.7 MB", px + 160, py + 118, kWhite, 14.0f));
    EXPECT_TRUE(text_at(f, "Bản vá tối ưu tải poster và xem phim chuẩn tỉ lệ", px + 160, py + 186, 0xFFCBD5E1,
                        13.0f));
    EXPECT_NE(f.at(px + 30, py + 340), kRed);
    EXPECT_EQ(f.at(px + 545, py + 340), 0xFF334155u);
    EXPECT_NE(f.at(px + 100, py + 275), 0xFF383838u);  // no progress bar

    Canvas i(1024, 768);
    draw_update_overlay(i.g, idle);
    // Nothing fetched, nothing failed and no check running: the line shows only the running
    // version, in white.
    EXPECT_TRUE(text_at(i, "v1.0.0 (Hiện tại)", px + 160, py + 84, kWhite, 14.0f));

    Canvas k(1024, 768);
    AppState only_checking;
    only_checking.update_checking = true;
    draw_update_overlay(k.g, only_checking);
    // A check with no earlier result shows the waiting line in sky blue.
    EXPECT_TRUE(text_at(k, "Đang kiểm tra từ máy chủ...", px + 160, py + 84, kSkyBlue, 14.0f));
}

}  // namespace
}  // namespace zr
