// Screen geometry that the renderer and the main loop share.
#include <gtest/gtest.h>

#include "ui/layout.h"

namespace zr {
namespace {

TEST(Layout, EpisodeGridColumns) {
    EXPECT_EQ(episode_grid_columns(1024), 7);
    EXPECT_EQ(episode_grid_columns(1280), 9);
    EXPECT_EQ(episode_grid_columns(289), 1);
    EXPECT_EQ(episode_grid_columns(100), 1);  // negative quotient
}

// On 720- and 768-pixel screens only the rows next to the selected one are drawn; a row two
// below needs H ≥ 895 (selection on row 0) or H ≥ 915 (below).
TEST(Layout, RowsThatAreDrawn) {
    const struct {
        size_t current;
        int h;
        std::vector<size_t> drawn;
    } cases[] = {
        {0, 720, {0, 1}},       {0, 768, {0, 1}},          {3, 720, {2, 3, 4}}, {3, 768, {2, 3, 4}},
        {0, 894, {0, 1}},       {0, 895, {0, 1, 2}},       {1, 914, {0, 1, 2}}, {1, 915, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<size_t> drawn;
        for (size_t i = 0; i < 8; ++i) {
            if (row_is_drawn(row_top(i, row_scroll_y(c.current)), c.h)) drawn.push_back(i);
        }
        EXPECT_EQ(drawn, c.drawn) << "row " << c.current << " at H " << c.h;
    }
}

TEST(Layout, CardsAroundTheSelection) {
    EXPECT_EQ(card_left(0, card_scroll_x(0)), 28);
    EXPECT_EQ(card_left(1, card_scroll_x(1)), 288);
    EXPECT_EQ(card_left(5, card_scroll_x(5)), 288);
    EXPECT_EQ(card_left(3, card_scroll_x(5)), -232);
    EXPECT_TRUE(card_is_drawn(-232, 1024));
    EXPECT_FALSE(card_is_drawn(-237, 1024));
    EXPECT_TRUE(card_is_drawn(1024, 1024));
    EXPECT_FALSE(card_is_drawn(1025, 1024));
}

}  // namespace
}  // namespace zr
