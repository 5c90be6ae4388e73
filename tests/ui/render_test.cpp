// Whole frames of the renderer, checked pixel by pixel at both console screen sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cinaro/poster.h"
#include "main/app_state.h"
#include "ui/render.h"
#include "ui_test_support.h"

namespace zr {
namespace {

using test::Canvas;
using test::QuietService;
using test::solid_thumbnail;
using test::text_at;

constexpr uint32_t kPosterRgb = 0x3080C0;
constexpr uint32_t kShade = 0xFF0A0A12;

Movie film(std::string id, std::optional<uint32_t> year = std::nullopt, std::optional<std::string> quality = {},
           std::optional<std::string> time = {}) {
    Movie m;
    m.id = id;
    m.title = "Phim " + id;
    m.slug = id;
    m.thumbnail = "http://img.test/" + id + ".jpg";
    m.year = year;
    m.quality = std::move(quality);
    m.time = std::move(time);
    return m;
}

HomeRow row_of(std::string title, std::vector<RowItem> items, bool loading = false) {
    HomeRow r;
    r.id = "cat_" + title;
    r.title = std::move(title);
    r.items = std::move(items);
    r.loading = loading;
    return r;
}

std::vector<RowItem> films(int n, const std::string& prefix) {
    std::vector<RowItem> items;
    for (int i = 0; i < n; ++i) items.push_back(film(prefix + std::to_string(i)));
    return items;
}

struct Size {
    int w, h;
};

class Frame : public ::testing::TestWithParam<Size> {};

TEST_P(Frame, HeaderAndFooterWithoutRows) {
    const Size s = GetParam();
    Canvas c(s.w, s.h);
    QuietService q;
    AppState app;
    app.status.clear();
    render(c.g, app, *q.service);

    EXPECT_EQ(c.at(s.w - 1, 0), kBarColor);
    EXPECT_EQ(c.at(s.w / 2, 20), kBarColor);  // no row pill
    EXPECT_EQ(c.at(s.w - 1, 65), kBarColor);
    EXPECT_EQ(c.at(s.w - 1, 66), kRed);
    EXPECT_EQ(c.at(0, 67), kRed);
    EXPECT_EQ(c.at(s.w / 2, 68), kScreenColor);
    EXPECT_EQ(c.at(s.w / 2, s.h / 2), kScreenColor);
    EXPECT_EQ(c.at(43, 16), kRed);  // logo tile
    EXPECT_EQ(c.at(24, 14), kBarColor);  // its rounded corner
    EXPECT_TRUE(text_at(c, "C", 35, 41, kWhite, 26.0f));
    EXPECT_TRUE(text_at(c, "ZR-CINARO", 72, 39, kWhite, 20.0f));
    EXPECT_TRUE(text_at(c, s.w == 1024 ? "TrimUI Brick" : "TrimUI Smart Pro", s.w - 120, 38, kGrey, 12.0f));

    EXPECT_EQ(c.at(s.w / 2, s.h - 46), kScreenColor);
    EXPECT_EQ(c.at(s.w / 2, s.h - 45), kMutedColor);
    EXPECT_EQ(c.at(s.w - 1, s.h - 44), kBarColor);
    EXPECT_EQ(c.at(s.w - 1, s.h - 1), kBarColor);
    EXPECT_TRUE(text_at(c, "[A] CHI TIẾT & CHỌN TẬP    [X] TÌM KIẾM    [Y] CẬP NHẬT    [L1/R1] ĐỔI HÀNG    [B] THOÁT",
                        24, s.h - 17, kGrey, 13.0f));
    for (int x = s.w - 120; x < s.w; ++x) ASSERT_NE(c.at(x, s.h - 20), kWhite);  // no right-hand text
}

TEST_P(Frame, HomeRowsWithPosterBadgesShadeAndSelection) {
    const Size s = GetParam();
    Canvas c(s.w, s.h);
    QuietService q;
    AppState app;
    app.rows.push_back(row_of("PHIM MỚI", {film("a", 2024, "FHD", "120 phút"), film("b")}));
    app.rows.push_back(row_of("PHIM BỘ", {}, /*loading=*/true));
    app.rows.push_back(row_of("PHIM LẺ", {}));
    app.row_columns = {0, 0, 0};
    q.cache("http://img.test/a.jpg", solid_thumbnail(kPosterRgb));
    render(c.g, app, *q.service);

    // Row pill, centred on the text's width, between [L1] and [R1].
    const std::string pill = "HÀNG 1/3 • PHIM MỚI";
    const int tw = measure_text(c.g, pill, 12.0f);
    const int cx = (s.w - tw - 24) / 2;
    EXPECT_EQ(c.at(cx - 1, 33), kBarColor);
    EXPECT_EQ(c.at(cx + 1, 33), kSlotColor);  // the pill's ends are half circles
    EXPECT_EQ(c.at(cx + 16, 17), kSlotColor);
    EXPECT_EQ(c.at(cx + tw + 22, 33), kSlotColor);
    EXPECT_EQ(c.at(cx + tw + 24, 33), kBarColor);
    EXPECT_EQ(c.at(cx, 17), kBarColor);  // rounded corner
    EXPECT_TRUE(text_at(c, pill, cx + 12, 38, kWhite, 12.0f));
    EXPECT_TRUE(text_at(c, "[L1]", cx - 36, 38, kGrey, 12.0f));
    EXPECT_TRUE(text_at(c, "[R1]", cx + tw + 32, 38, kGrey, 12.0f));

    // Selected row: red marker, white title, card count.
    EXPECT_EQ(c.at(28, 78), kRed);
    EXPECT_EQ(c.at(31, 97), kRed);
    EXPECT_EQ(c.at(32, 90), kScreenColor);
    EXPECT_TRUE(text_at(c, "PHIM MỚI", 40, 95, kWhite, 16.0f));
    EXPECT_TRUE(text_at(c, "(2 phim)", 40 + measure_text(c.g, "PHIM MỚI", 16.0f) + 6, 95, kGrey, 13.0f));

    // Card 0 at (28, 110) shows its poster inside rounded corners.
    const int x = 28, y = 110;
    EXPECT_EQ(c.at(x + 118, y + 100), 0xFF000000 | kPosterRgb);
    EXPECT_EQ(c.at(x, y + 150), 0xFF000000 | kPosterRgb);
    EXPECT_EQ(c.at(x, y), kScreenColor);
    // Quality badge sized to its text, year badge of fixed width, caption and title.
    const int qw = measure_text(c.g, "FHD", 11.0f);
    EXPECT_EQ(c.at(x + 9, y + 20), 0xD0E50914u);
    EXPECT_EQ(c.at(x + 8 + qw + 11, y + 20), 0xD0E50914u);
    EXPECT_EQ(c.at(x + 8 + qw + 12, y + 20), 0xFF000000 | kPosterRgb);
    EXPECT_TRUE(text_at(c, "FHD", x + 14, y + 23, kWhite, 11.0f));
    EXPECT_EQ(c.at(x + 189, y + 27), 0xD0000000u);
    EXPECT_EQ(c.at(x + 227, y + 20), 0xD0000000u);
    EXPECT_EQ(c.at(x + 228, y + 20), 0xFF000000 | kPosterRgb);
    EXPECT_TRUE(text_at(c, "2024", x + 192, y + 23, kWhite, 11.0f));
    EXPECT_TRUE(text_at(c, "120 phút", x + 8, y + 302, kGrey, 11.0f));
    EXPECT_TRUE(text_at(c, "Phim a", x + 8, y + 282, kWhite, 14.0f));
    // Shade: alpha 0, 2, 122 and 242 on its rows 0, 1, 48 and 95.
    const uint32_t poster = 0xFF000000 | kPosterRgb;
    EXPECT_EQ(c.at(x + 232, y + 220), poster);
    EXPECT_EQ(c.at(x + 232, y + 221), test::blend(poster, kShade, 2));
    EXPECT_EQ(c.at(x + 232, y + 268), test::blend(poster, kShade, 122));
    EXPECT_EQ(c.at(x + 118, y + 315), test::blend(poster, kShade, 242));
    EXPECT_EQ(c.at(x + 232, y + 219), poster);
    // Selection frame: 3 red pixels, then 1 white, around the card.
    EXPECT_EQ(c.at(x - 5, y + 150), kScreenColor);
    EXPECT_EQ(c.at(x - 4, y + 150), kRed);
    EXPECT_EQ(c.at(x - 2, y + 150), kRed);
    EXPECT_EQ(c.at(x - 1, y + 150), kWhite);
    EXPECT_EQ(c.at(x + 236, y + 150), kWhite);
    EXPECT_EQ(c.at(x + 239, y + 150), kRed);
    EXPECT_EQ(c.at(x + 100, y - 4), kRed);
    EXPECT_EQ(c.at(x + 100, y + 316), kWhite);

    // Card 1 has no poster yet (placeholder, download queued), no quality badge, the default
    // year and caption, and no frame.
    const int x1 = 288;
    EXPECT_EQ(c.at(x1 + 5, y + 100), kSlotColor);
    EXPECT_TRUE(text_at(c, "VU-VOZEZE", x1 + (236 - measure_text(c.g, "VU-VOZEZE", 13.0f)) / 2, y + 158, kGrey, 13.0f));
    EXPECT_EQ(c.at(x1 + 9, y + 20), kSlotColor);
    EXPECT_TRUE(text_at(c, "2026", x1 + 192, y + 23, kWhite, 11.0f));
    EXPECT_TRUE(text_at(c, "HD Vietsub", x1 + 8, y + 302, kGrey, 11.0f));
    EXPECT_EQ(c.at(x1 - 1, y + 150), kScreenColor);
    EXPECT_EQ(q.queued(), std::vector<std::string>{"http://img.test/b.jpg"});

    // Row 1 (loading) and row 2 (empty): grey title, four slots with their texts.
    EXPECT_TRUE(text_at(c, "PHIM BỘ", 28, 388 + 95, kGrey, 15.0f));
    EXPECT_EQ(c.at(40, 388 + 120), kSlotColor);
    EXPECT_EQ(c.at(28 + 3 * 260 + 10, 388 + 120), kSlotColor);
    EXPECT_TRUE(text_at(c, "Đang tải...", 28 + 75, 388 + 110 + 158, kGrey, 13.0f));
    EXPECT_TRUE(text_at(c, "Đang tải...", 288 + 75, 388 + 110 + 158, kGrey, 13.0f));
    if (s.w > 1080) {
        EXPECT_EQ(c.at(28 + 4 * 260 + 10, 388 + 120), kScreenColor);  // no fifth slot
    }

    EXPECT_TRUE(text_at(c, "Mục 1 / 2", s.w - 120, s.h - 17, kWhite, 13.0f));
    EXPECT_TRUE(text_at(c, "Ready", 24, s.h - 17, kAmber, 13.0f));
}

INSTANTIATE_TEST_SUITE_P(BothScreens, Frame, ::testing::Values(Size{1024, 768}, Size{1280, 720}));

TEST(FrameRows, EmptyRowThatIsNotLoading) {
    Canvas c(1280, 720);
    QuietService q;
    AppState app;
    app.rows.push_back(row_of("KẾT QUẢ", {}));
    app.row_columns = {0};
    app.status.clear();
    render(c.g, app, *q.service);
    EXPECT_TRUE(text_at(c, "Chưa có phim", 28 + 65, 110 + 158, kGrey, 13.0f));
    EXPECT_TRUE(text_at(c, "(0 phim)", 40 + measure_text(c.g, "KẾT QUẢ", 16.0f) + 6, 95, kGrey, 13.0f));
    EXPECT_TRUE(text_at(c, "Hàng 1 / 1", 1280 - 120, 720 - 17, kWhite, 13.0f));
    EXPECT_EQ(c.at(28 - 1, 110 + 150), kScreenColor);  // slots carry no frame
}

// sel 5 scrolls by 1040: card 5 selected in the second slot, card 4 in the first, card 3 at
// x −232 still visible and asking for its poster, card 2 skipped without a lookup.
TEST(FrameRows, SelectedCardStaysInTheSecondSlot) {
    Canvas c(1024, 768);
    QuietService q;
    AppState app;
    app.rows.push_back(row_of("R", films(8, "f")));
    app.row_columns = {5};
    render(c.g, app, *q.service);
    EXPECT_EQ(c.at(288 - 4, 260), kRed);
    EXPECT_EQ(c.at(288 - 1, 260), kWhite);
    EXPECT_EQ(c.at(28 - 1, 260), kScreenColor);
    EXPECT_EQ(c.at(2, 200), kSlotColor);  // right edge of card 3
    EXPECT_EQ(c.at(4, 200), kScreenColor);
    EXPECT_TRUE(q.pending("http://img.test/f3.jpg"));
    EXPECT_FALSE(q.pending("http://img.test/f2.jpg"));
    EXPECT_TRUE(q.pending("http://img.test/f7.jpg"));  // x 808: visible
    EXPECT_TRUE(text_at(c, "Mục 6 / 8", 1024 - 120, 768 - 17, kWhite, 13.0f));
}

// The selected row and its neighbours use get_poster (the selected one first in the queue);
// rows farther away read only memory and files. The 1400-pixel-tall screen shows five rows.
TEST(FrameRows, FarRowsNeverQueueDownloads) {
    Canvas c(1280, 1400);
    QuietService q;
    AppState app;
    for (int i = 0; i < 5; ++i) app.rows.push_back(row_of("R" + std::to_string(i), films(1, "r" + std::to_string(i) + "_")));
    app.row_columns.assign(5, 0);
    app.current_row = 1;
    save_thumbnail(poster_path(q.service->posters_dir, "http://img.test/r3_0.jpg"), solid_thumbnail(0x102030));
    render(c.g, app, *q.service);

    EXPECT_EQ(q.queued(), (std::vector<std::string>{"http://img.test/r1_0.jpg", "http://img.test/r0_0.jpg",
                                                     "http://img.test/r2_0.jpg"}));
    EXPECT_FALSE(q.pending("http://img.test/r4_0.jpg"));
    EXPECT_TRUE(q.cached("http://img.test/r3_0.jpg"));
    // Row 3 lies at row_y 3 × 388 − 368 = 796; its card shows the poster read from the file.
    EXPECT_EQ(c.at(28 + 118, 796 + 110 + 100), 0xFF102030u);
}

TEST(FrameRows, FilmNamesItsPosterByThumbnailElseBackdrop) {
    Canvas c(1024, 768);
    QuietService q;
    AppState app;
    Movie only_backdrop = film("x");
    only_backdrop.thumbnail.clear();
    only_backdrop.backdrop = "http://img.test/back.jpg";
    Movie both = film("y");
    both.backdrop = "http://img.test/y-back.jpg";
    app.rows.push_back(row_of("R", {only_backdrop, both}));
    app.row_columns = {0};
    q.cache("http://img.test/y-back.jpg", solid_thumbnail(0x405060));
    render(c.g, app, *q.service);
    EXPECT_TRUE(q.pending("http://img.test/back.jpg"));
    EXPECT_EQ(c.at(288 + 118, 210), 0xFF405060u);  // found under the fallback
}

// Above the selected row (c ≥ 1) the row c − 1 at row_y −368 is drawn: its cards' lower band
// shows over the header, which was drawn first.
TEST(FrameRows, RowAboveTheSelectedOneOverlapsTheHeader) {
    Canvas c(1280, 720);
    QuietService q;
    AppState app;
    app.rows.push_back(row_of("A", films(1, "a")));
    app.rows.push_back(row_of("B", films(1, "b")));
    app.row_columns = {0, 0};
    app.current_row = 1;
    q.cache("http://img.test/a0.jpg", solid_thumbnail(kPosterRgb));
    render(c.g, app, *q.service);
    // Row 1 at row_y 20: marker from y 98.
    EXPECT_EQ(c.at(28, 98), kRed);
    EXPECT_TRUE(text_at(c, "B", 40, 115, kWhite, 16.0f));
    // Card of row 0 spans y −258 to 58; its shade row 95 is y 57.
    EXPECT_EQ(c.at(28 + 118, 57), test::blend(0xFF000000 | kPosterRgb, kShade, 242));
    EXPECT_TRUE(q.pending("http://img.test/a0.jpg") || q.cached("http://img.test/a0.jpg"));
}

HistoryItem entry(int64_t pos, int64_t dur) {
    HistoryItem h;
    h.movie_id = "m";
    h.movie_title = "Phim Cũ";
    h.poster_url = "http://img.test/h.jpg";
    h.server_name = "S";
    h.episode_number = 3;
    h.episode_title = "3";
    h.play_url = "http://stream.test/3";
    h.last_pos_secs = pos;
    h.duration_secs = dur;
    return h;
}

TEST(FrameRows, HistoryCardsShowEpisodeAndProgress) {
    Canvas c(1280, 720);
    QuietService q;
    AppState app;
    HomeRow history = row_of("TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)", {entry(30, 60), entry(100, 0), entry(7200, 3600)});
    history.is_history = true;
    app.rows.push_back(history);
    app.row_columns = {0};
    app.status.clear();
    render(c.g, app, *q.service);
    const int y = 110;
    for (int x : {28, 288, 548}) {
        const int bw = measure_text(c.g, "Tập 3", 11.0f) + 14;
        EXPECT_EQ(c.at(x + 8 + bw - 1, y + 20), 0xD0E50914u);
        EXPECT_EQ(c.at(x + 8 + bw, y + 20), kSlotColor);
        EXPECT_TRUE(text_at(c, "Tập 3", x + 14, y + 23, kWhite, 11.0f));
        EXPECT_TRUE(text_at(c, "Phim Cũ", x + 8, y + 282, kWhite, 14.0f));
    }
    // 30 of 60 s fills 110 of 220 pixels; no duration fills nothing; past the end fills all.
    EXPECT_EQ(c.at(28 + 8 + 109, y + 310), kRed);
    EXPECT_EQ(c.at(28 + 8 + 110, y + 310), 0x80333333u);
    EXPECT_EQ(c.at(288 + 10, y + 310), 0x80333333u);
    EXPECT_EQ(c.at(548 + 8 + 219, y + 310), kRed);
    EXPECT_TRUE(text_at(c, "Đã xem 0/1p", 28 + 8, y + 302, kAmber, 11.0f));
    EXPECT_TRUE(text_at(c, "Đã xem 1p", 288 + 8, y + 302, kAmber, 11.0f));
    EXPECT_TRUE(text_at(c, "Đã xem 120/60p", 548 + 8, y + 302, kAmber, 11.0f));
    EXPECT_TRUE(text_at(c, "[A] XEM TIẾP NGAY    [X] XÓA ĐÃ XEM    [Y] CẬP NHẬT    [L1/R1] ĐỔI HÀNG    [B] THOÁT", 24,
                        720 - 17, kGrey, 13.0f));
    EXPECT_TRUE(q.pending("http://img.test/h.jpg"));
}

// Over the overlays no card carries the selection frame, the footer shows the screen's help
// line, and only Home shows the right-hand text.
TEST(FrameFooter, HelpLinePerScreen) {
    const struct {
        Screen screen;
        const char* help;
    } cases[] = {
        {Screen::Detail, "[A] PHÁT TẬP ĐÃ CHỌN    [B] TRỞ VỀ    [D-PAD] ĐỔI TẬP"},
        {Screen::Search, "[A] NHẬP    [B] ĐÓNG BÀN PHÍM    [D-PAD] DI CHUYỂN"},
        {Screen::Update, "[A] BẮT ĐẦU CẬP NHẬT    [B] QUAY LẠI"},
    };
    for (const auto& k : cases) {
        Canvas c(1024, 768);
        QuietService q;
        AppState app;
        app.rows.push_back(row_of("R", films(2, "f")));
        app.row_columns = {0};
        app.status.clear();
        app.screen = k.screen;
        render(c.g, app, *q.service);
        EXPECT_TRUE(text_at(c, k.help, 24, 768 - 17, kGrey, 13.0f)) << k.help;
        EXPECT_EQ(c.at(1024 - 1, 768 - 1), kBarColor) << k.help;  // footer not darkened or covered
        for (int x = 1024 - 120; x < 1024; ++x) ASSERT_NE(c.at(x, 768 - 20), kWhite) << k.help;
        if (k.screen == Screen::Search) {
            EXPECT_EQ(c.at(28 - 1, 260), kScreenColor);  // no frame on the selected card
            EXPECT_EQ(c.at(28, 80), kRed);              // the row keeps its red marker
        }
    }
}

}  // namespace
}  // namespace zr
