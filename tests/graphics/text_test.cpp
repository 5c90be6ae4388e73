#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics.h"

namespace zr {
namespace {

constexpr uint32_t kBg = kBackgroundColor;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr std::string_view kHomeHelp = "[A] CHI TIẾT & CHỌN TẬP    [X] TÌM KIẾM    [Y] CẬP NHẬT    [L1/R1] ĐỔI HÀNG    [B] THOÁT";

// Rows of the buffer that hold any drawn pixel, as [first, last], or {-1, -1} when none does.
std::pair<int, int> inked_rows(const Framebuffer& fb) {
    int first = -1, last = -1;
    for (size_t y = 0; y < fb.height; ++y) {
        for (size_t x = 0; x < fb.width; ++x) {
            if (fb.pixels[y * fb.width + x] != kBg) {
                if (first < 0) first = static_cast<int>(y);
                last = static_cast<int>(y);
                break;
            }
        }
    }
    return {first, last};
}

bool blank(const Framebuffer& fb) { return inked_rows(fb).first < 0; }

TEST(DrawText, SitsOnTheBaselineAndDescendsBelowIt) {
    Framebuffer fb = Framebuffer::in_memory(60, 60);
    Graphics g = Graphics::create(fb);
    draw_text(g, "H", 10, 40, kWhite, 20.0f);
    const auto [top, bottom] = inked_rows(fb);
    EXPECT_EQ(bottom, 39);  // the letter's bottom edge lies on the baseline
    EXPECT_NEAR(top, 40 - 14, 1);  // cap height of about 0.69 em

    fb.pixels.assign(fb.pixels.size(), kBg);
    draw_text(g, "p", 10, 40, kWhite, 20.0f);
    EXPECT_GT(inked_rows(fb).second, 42);
}

TEST(DrawText, FullCoverageStoresTheColourAndPartialCoverageIsOpaque) {
    Framebuffer fb = Framebuffer::in_memory(40, 40);
    Graphics g = Graphics::create(fb);
    draw_text(g, "O", 5, 30, 0x80FF8000, 24.0f);
    bool full = false, partial = false;
    for (uint32_t p : fb.pixels) {
        if (p == 0x80FF8000) full = true;
        else if (p != kBg) partial = partial || (p >> 24) == 0xFF;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial);
}

TEST(MeasureText, EqualsThePenAdvanceOfDrawText) {
    // Drawing a text in two pieces, the second at x + measure_text(first), must give the same
    // pixels as drawing it whole.
    const std::string_view texts[] = {"Ready", "TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)", kHomeHelp, "a\tb"};
    for (std::string_view text : texts) {
        for (float size : {13.0f, 20.0f, 31.5f}) {
            Framebuffer whole = Framebuffer::in_memory(900, 40);
            Framebuffer pieces = Framebuffer::in_memory(900, 40);
            Graphics gw = Graphics::create(whole);
            Graphics gp = Graphics::create(pieces);
            draw_text(gw, text, 3, 30, kWhite, size);
            const size_t cut = text.size() / 2 + (text.size() > 8 ? 1 : 0);
            std::string_view first = text.substr(0, cut);
            while (!first.empty() && (static_cast<uint8_t>(text[first.size()]) & 0xC0) == 0x80) first.remove_suffix(1);
            draw_text(gp, first, 3, 30, kWhite, size);
            draw_text(gp, text.substr(first.size()), 3 + measure_text(gp, first, size), 30, kWhite, size);
            EXPECT_EQ(whole.pixels, pieces.pixels) << text << " at " << size;
        }
    }
}

TEST(MeasureText, TruncatesEachAdvanceBeforeAdding) {
    Framebuffer fb = Framebuffer::in_memory(1, 1);
    Graphics g = Graphics::create(fb);
    EXPECT_EQ(measure_text(g, "", 13.0f), 0);
    const int blank_width = measure_text(g, " ", 13.0f);
    EXPECT_EQ(blank_width, static_cast<int>(glyph_at(g, U' ', 13.0f).advance));
    EXPECT_GT(blank_width, 0);
    // At 13 px the advance of "i" is fractional (0.278 em), so the truncated sum differs from a
    // truncated total.
    EXPECT_EQ(measure_text(g, "iiiiiiiiii", 13.0f), 10 * measure_text(g, "i", 13.0f));
    EXPECT_EQ(measure_text(g, "iiiiiiiiii", 13.0f), 30);
}

TEST(DrawText, RendersVietnameseAndFallsBackToTheMissingGlyph) {
    Framebuffer fb = Framebuffer::in_memory(400, 40);
    Graphics g = Graphics::create(fb);
    for (char32_t c : std::u32string(U"TIẾPTỤCXEMĐÃGẦNÂYỮỲơưđ")) EXPECT_TRUE(has_glyph(g, c)) << uint32_t(c);
    draw_text(g, "ĐÃ XEM GẦN ĐÂY", 0, 30, kWhite, 20.0f);
    EXPECT_FALSE(blank(fb));

    // Characters the font lacks all use glyph 0, drawn and measured alike.
    EXPECT_FALSE(has_glyph(g, 0xE000));
    EXPECT_GT(measure_text(g, "\uE000", 20.0f), 0);
    EXPECT_EQ(measure_text(g, "\uE000", 20.0f), measure_text(g, "\U0001F600", 20.0f));
    Framebuffer a = Framebuffer::in_memory(40, 40), b = Framebuffer::in_memory(40, 40);
    Graphics ga = Graphics::create(a), gb = Graphics::create(b);
    draw_text(ga, "\uE000", 5, 30, kWhite, 20.0f);
    draw_text(gb, "\U0001F600", 5, 30, kWhite, 20.0f);
    EXPECT_FALSE(blank(a));
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(DrawText, DrawsOnlyThePixelsInsideTheBuffer) {
    // The same text drawn into a wide buffer and, shifted by 50 pixels left and 10 up, into a
    // small one: the small buffer shows exactly the overlapping part.
    Framebuffer big = Framebuffer::in_memory(300, 60);
    Framebuffer small = Framebuffer::in_memory(60, 20);
    Graphics gb = Graphics::create(big), gs = Graphics::create(small);
    draw_text(gb, "Clipped text", 10, 25, kWhite, 24.0f);
    draw_text(gs, "Clipped text", 10 - 50, 25 - 10, kWhite, 24.0f);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            ASSERT_EQ(small.pixels[y * 60 + x], big.pixels[(y + 10) * 300 + x + 50]) << x << "," << y;
        }
    }
    EXPECT_FALSE(blank(small));
    draw_text(gs, "far away", -100000, 1000000, kWhite, 24.0f);  // no crash, nothing drawn
}

TEST(GlyphCache, DrawsTheSamePixelsColdWarmAndUncached) {
    const std::string text = std::string(kHomeHelp) + " 0123456789 áàảãạ ÁÀẢÃẠ";
    Framebuffer cold = Framebuffer::in_memory(900, 30);
    Framebuffer warm = Framebuffer::in_memory(900, 30);
    Graphics g = Graphics::create(cold);
    draw_text(g, text, 2, 20, kWhite, 13.0f);  // fills the cache
    Graphics gw{std::move(g.font), warm};      // same font and cache, another buffer
    draw_text(gw, text, 2, 20, kWhite, 13.0f);
    EXPECT_EQ(cold.pixels, warm.pixels);

    for (char32_t c : std::u32string(U"[A] CHI TIẾT & ÁẠ09")) {
        const Glyph cached = glyph_at(gw, c, 13.0f);
        const Glyph& fresh = glyph_at(gw, c, 13.0f, false);
        EXPECT_EQ(cached.left, fresh.left);
        EXPECT_EQ(cached.bottom, fresh.bottom);
        EXPECT_EQ(cached.width, fresh.width);
        EXPECT_EQ(cached.height, fresh.height);
        EXPECT_EQ(cached.advance, fresh.advance);
        EXPECT_EQ(cached.coverage, fresh.coverage) << uint32_t(c);
    }
}

// Draws the expected lines of a wrapped text one by one, 1.25 × size apart.
Framebuffer expected_lines(const std::vector<std::string>& lines, int x, int y, float size) {
    Framebuffer fb = Framebuffer::in_memory(200, 80);
    Graphics g = Graphics::create(fb);
    for (const std::string& line : lines) {
        draw_text(g, line, x, y, kWhite, size);
        y += static_cast<int>(size * 1.25f);
    }
    return fb;
}

TEST(DrawTextWrapped, BreaksAtWordsWithinTheLineLimit) {
    Framebuffer fb = Framebuffer::in_memory(200, 80);
    Graphics g = Graphics::create(fb);
    const int one_word = measure_text(g, "MMMM", 13.0f);
    struct Case {
        const char* text;
        int max_width;
        uint32_t max_lines;
        std::vector<std::string> lines;
    } cases[] = {
        // Three words that each fill a line, at most two lines: the third is not drawn.
        {"MMMM MMMM MMMM", one_word, 2, {"MMMM", "MMMM"}},
        // White space of any kind and length separates words and is drawn as one blank.
        {"  ab\n\t cd\u00A0ef  ", 1000, 2, {"ab cd ef"}},
        // A word wider than the maximum gets a line of its own, unbroken.
        {"Supercalifragilistic ok", 20, 2, {"Supercalifragilistic", "ok"}},
        {"ok Supercalifragilistic ok", 20, 3, {"ok", "Supercalifragilistic", "ok"}},
        {"MMMM MMMM MMMM", one_word, 1, {"MMMM"}},
        {"", 100, 2, {}},
        {"MMMM MMMM", 1000, 0, {}},
    };
    for (const Case& c : cases) {
        fb.pixels.assign(fb.pixels.size(), kBg);
        draw_text_wrapped(g, c.text, 4, 16, c.max_width, c.max_lines, kWhite, 13.0f);
        EXPECT_EQ(fb.pixels, expected_lines(c.lines, 4, 16, 13.0f).pixels) << c.text;
    }
}

}  // namespace
}  // namespace zr
