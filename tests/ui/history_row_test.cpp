// The continue-watching row follows the watch history: replaced in place, added on top, removed.
#include <gtest/gtest.h>

#include "ui/history_row.h"

namespace zr {
namespace {

// The id, title and poster URL of the history entry all come from the id; every other field keeps
// its default.
HistoryItem watched(std::string id) {
    HistoryItem h;
    h.movie_id = id;
    h.movie_title = "Phim " + id;
    h.poster_url = "http://img.test/" + id;
    return h;
}

// A plain row with category 1 and is_history unset; its title copies its id.
HomeRow category_row(std::string id) {
    HomeRow r;
    r.id = std::move(id);
    r.title = r.id;
    r.category = 1;
    return r;
}

// Builds state from rows, one selected column per row, and the current row index; the tests always
// pass as many columns as rows.
AppState with_rows(std::vector<HomeRow> rows, std::vector<size_t> columns, size_t current) {
    AppState app;
    app.rows = std::move(rows);
    app.row_columns = std::move(columns);
    app.current_row = current;
    return app;
}

// Rows a, b with b selected (index 1) become history, a, b. The columns gain a leading 0 (the new
// row starts at its first card), and current_row stays at 1.
TEST(UpdateHistoryRow, NewRowGoesOnTopAndTheSelectionKeepsItsIndex) {
    AppState app = with_rows({category_row("a"), category_row("b")}, {4, 2}, 1);
    update_history_row(app, {watched("x"), watched("y")});
    ASSERT_EQ(app.rows.size(), 3u);
    const HomeRow& row = app.rows[0];
    EXPECT_EQ(row.id, "history");
    EXPECT_EQ(row.title, "TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)");
    EXPECT_TRUE(row.is_history);
    EXPECT_FALSE(row.loading);
    EXPECT_EQ(row.category, kNoCategory);
    ASSERT_EQ(row.items.size(), 2u);
    EXPECT_EQ(std::get<HistoryItem>(row.items[0]).movie_id, "x");
    EXPECT_EQ(app.row_columns, (std::vector<size_t>{0, 4, 2}));
    EXPECT_EQ(app.current_row, 1u);  // now the row that was above the selected one
}

// The history row in the middle keeps its position while its title and items are replaced. Its
// stored column 3 survives even though only one item is left.
TEST(UpdateHistoryRow, ExistingRowIsReplacedInPlace) {
    HomeRow old = category_row("history");
    old.is_history = true;
    AppState app = with_rows({category_row("a"), old, category_row("b")}, {1, 3, 0}, 2);
    update_history_row(app, {watched("z")});
    ASSERT_EQ(app.rows.size(), 3u);
    EXPECT_EQ(app.rows[1].title, "TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)");
    ASSERT_EQ(app.rows[1].items.size(), 1u);
    EXPECT_EQ(std::get<HistoryItem>(app.rows[1].items[0]).movie_id, "z");
    EXPECT_EQ(app.row_columns, (std::vector<size_t>{1, 3, 0}));  // the column is not clamped
    EXPECT_EQ(app.current_row, 2u);
}

TEST(UpdateHistoryRow, EmptyHistoryRemovesTheRowAndPullsTheSelectionIn) {
    HomeRow history = category_row("history");
    history.is_history = true;
    // History at index 0 with the selection on index 1: the row is dropped, column 5 moves to
    // index 0, and current_row falls from 1 to 0.
    AppState last = with_rows({history, category_row("a")}, {0, 5}, 1);
    update_history_row(last, {});
    ASSERT_EQ(last.rows.size(), 1u);
    EXPECT_EQ(last.rows[0].id, "a");
    EXPECT_EQ(last.row_columns, std::vector<size_t>{5});
    EXPECT_EQ(last.current_row, 0u);

    // Removing the only row leaves no rows, no columns and current_row 0.
    AppState only = with_rows({history}, {2}, 0);
    update_history_row(only, {});
    EXPECT_TRUE(only.rows.empty());
    EXPECT_TRUE(only.row_columns.empty());
    EXPECT_EQ(only.current_row, 0u);

    // Without a history row, an empty history changes nothing.
    AppState none = with_rows({category_row("a")}, {3}, 0);
    update_history_row(none, {});
    EXPECT_EQ(none.rows.size(), 1u);
    EXPECT_EQ(none.row_columns, std::vector<size_t>{3});
}

}  // namespace
}  // namespace zr
