/*
 * Drives the interactive screen. Each pass applies the category lists and update events sent by
 * worker threads, then the button presses, and redraws when any of them arrived or the poster
 * cache count changed. Category batches go into the service's cache and the matching home row;
 * update events fill the Update page's fields. The loop ends when a press handler asks to exit.
 */
#include "main/main_loop.h"

#include <chrono>
#include <thread>

#include "main/buttons.h"

namespace zr {

namespace {

// A 16 ms pause gives about 60 passes per second.
constexpr std::chrono::milliseconds kPassPause{16};

// The home row that shows `slug`'s category list; search results, continue watching and the
// "all" row never take a prefetched list.
HomeRow* category_row(AppState& app, std::string_view slug, size_t& index) {
    // index is an out-parameter; when no row matches it is left at rows.size().
    for (index = 0; index < app.rows.size(); ++index) {
        const uint8_t c = app.rows[index].category;
        // Only rows whose category value lies from Cinema to Comedy are considered.
        if (c < static_cast<uint8_t>(Category::Cinema) || c > static_cast<uint8_t>(Category::Comedy)) continue;
        if (category_slug(static_cast<Category>(c)) == slug) return &app.rows[index];
    }
    return nullptr;
}

// Takes in every press queued so far; true when one of them asked to end the program.
bool drain_input(Shell& shell, AppState& app, bool& redraw) {
    while (std::optional<Button> button = shell.input.try_recv()) {
        redraw = true;
        // On an exit request the presses still queued are left unhandled.
        if (handle_button(shell, app, *button)) return true;
    }
    return false;
}

}  // namespace

void apply_category_batch(Shell& shell, AppState& app, CategoryBatch batch) {
    // The list is cached even when no row shows it.
    cache_category(shell.service, batch.slug, batch.movies);
    size_t index = 0;
    HomeRow* row = category_row(app, batch.slug, index);
    if (row == nullptr) return;
    row->items.assign(batch.movies.begin(), batch.movies.end());
    row->loading = false;
    // Posters are requested only for the current and the next row, and without going ahead of the
    // queue.
    if (index == app.current_row || index == app.current_row + 1)
        request_row_posters(shell.service, row->items, false);
}

void apply_update_check(AppState& app, Result<UpdateInfo> result) {
    app.update_checking = false;
    if (!result) {
        // The error text is also the status text.
        app.update_error = result.error();
        app.update_status = result.error();
        return;
    }
    app.update_is_newer = result->is_newer;
    app.update_status = app.update_is_newer ? "Tìm thấy phiên bản mới! Nhấn [A] để tải & cài đặt."
                                            : "Bạn đang dùng phiên bản mới nhất!";
    // update_info is set last because the result is moved out here.
    app.update_info = std::move(result).value();
}

void apply_update_event(AppState& app, UpdateEvent event) {
    if (auto* checked = std::get_if<UpdateEvent::Checked>(&event.value)) {
        apply_update_check(app, std::move(checked->result));
    } else if (const auto* progress = std::get_if<UpdateEvent::Progress>(&event.value)) {
        const uint8_t p = progress->percent;
        app.update_progress = p;
        // 30 % shows the download text, 65 % the integrity text and 99 % the unpacking text; 100 %
        // leaves the status for the Done event.
        if (p < 50) app.update_status = "Đang tải bản cập nhật qua Wi-Fi...";
        else if (p < 80) app.update_status = "Đang kiểm tra tính toàn vẹn gói tin...";
        else if (p < 100) app.update_status = "Đang giải nén và cập nhật hệ thống...";
    } else if (const auto* done = std::get_if<UpdateEvent::Done>(&event.value)) {
        app.update_progress = 100;
        app.update_done = true;
        app.update_status = "Cập nhật v" + done->version + " thành công! Nhấn [A] để khởi động lại.";
    } else if (const auto* error = std::get_if<UpdateEvent::Error>(&event.value)) {
        app.update_error = error->text;
        app.update_status = error->text;
        // Progress goes back to 0 so that the Update screen's B and Menu leave again and A can
        // retry the install.
        app.update_progress = 0;
    }
}

void run_main_loop(Shell& shell, AppState& app, Receiver<CategoryBatch>& categories, Receiver<UpdateEvent>& updates) {
    bool first_pass = true;
    size_t last_count = 0;
    while (true) {
        const size_t count = cached_poster_count(*shell.service.thumbnail_cache);
        // A changed poster count means new posters arrived, so the frame is redrawn.
        bool redraw = first_pass || count != last_count;
        first_pass = false;
        while (std::optional<CategoryBatch> batch = categories.try_recv()) {
            apply_category_batch(shell, app, std::move(*batch));
            redraw = true;
        }
        while (std::optional<UpdateEvent> event = updates.try_recv()) {
            apply_update_event(app, std::move(*event));
            redraw = true;
        }
        if (drain_input(shell, app, redraw)) {
            // One last frame is presented before returning.
            draw_frame(shell, app);
            std::this_thread::sleep_for(kPassPause);
            return;
        }
        if (redraw) draw_frame(shell, app);
        std::this_thread::sleep_for(kPassPause);
        // last_count is updated only after a full pass, so the next pass compares with this one.
        last_count = count;
    }
}

}  // namespace zr
