#include "ui/history_row.h"

#include <algorithm>
#include <iterator>

namespace zr {
namespace {

HomeRow continue_watching_row(const std::vector<HistoryItem>& history) {
    HomeRow row;
    row.id = "history";
    row.title = "TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)";
    row.items = history_to_items(history);
    row.is_history = true;
    row.loading = false;
    row.category = kNoCategory;
    return row;
}

}  // namespace

void update_history_row(AppState& app, const std::vector<HistoryItem>& history) {
    const auto found = std::find_if(app.rows.begin(), app.rows.end(), [](const HomeRow& r) { return r.is_history; });
    const size_t index = static_cast<size_t>(std::distance(app.rows.begin(), found));
    if (!history.empty()) {
        if (found != app.rows.end()) {
            // The row keeps its place and its selected card.
            *found = continue_watching_row(history);
            return;
        }
        // A new row goes on top; `current_row` keeps its number, so the selection moves up by one
        // row's content, onto the new row when it was on the first one.
        app.rows.insert(app.rows.begin(), continue_watching_row(history));
        app.row_columns.insert(app.row_columns.begin(), 0);
        return;
    }
    if (found == app.rows.end()) return;
    app.rows.erase(found);
    if (index < app.row_columns.size()) app.row_columns.erase(app.row_columns.begin() + static_cast<ptrdiff_t>(index));
    if (app.current_row >= app.rows.size()) app.current_row = app.rows.empty() ? 0 : app.rows.size() - 1;
}

}  // namespace zr
