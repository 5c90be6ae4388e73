// The update page: a panel in the middle of a covered frame with the versions, the package size,
// the store's address, the release note, the install progress, the status line and the buttons.
#include <string>

#include "common/version.h"
#include "ui/layout.h"
#include "ui/render.h"
#include "updater/update_info.h"

namespace zr {
namespace {

// Built once from `APP_VERSION`; each use adds its own "v".
const std::string kCurrentVersion(APP_VERSION);

// The version line's value: what the last check found, or what is going on.
void draw_version_value(Graphics& g, const AppState& app, int x, int y) {
    // A check result wins over the checking flag and the error. A newer version shows both
    // versions in green; otherwise the current one is shown in amber as the latest. Only without a
    // result do checking, then the error, then the plain current version apply.
    if (app.update_info && app.update_is_newer) {
        draw_text(g, "v" + app.update_info->version + " (Bản mới)  ←  v" + kCurrentVersion + " (Hiện tại)", x, y,
                  kGreen, 15.0f);
    } else if (app.update_info) {
        draw_text(g, "v" + kCurrentVersion + " (Đã là phiên bản mới nhất)", x, y, kAmber, 15.0f);
    } else if (app.update_checking) {
        draw_text(g, "Đang kiểm tra từ máy chủ...", x, y, kSkyBlue, 14.0f);
    } else if (app.update_error) {
        draw_text(g, *app.update_error, x, y, kRed, 13.0f);
    } else {
        draw_text(g, "v" + kCurrentVersion + " (Hiện tại)", x, y, kWhite, 14.0f);
    }
}

// Rows are spaced 34 px apart, starting at `panel.y + 84`. Labels sit at `panel.x + 28` and values
// at `panel.x + 160`.
void draw_details(Graphics& g, const AppState& app, const Rect& panel) {
    const int label_x = panel.x + 28;
    const int value_x = panel.x + 160;
    const std::string host(app_store_host());
    draw_text(g, "Phiên bản:", label_x, panel.y + 84, kGrey, 14.0f);
    draw_version_value(g, app, value_x, panel.y + 84);
    draw_text(g, "Dung lượng:", label_x, panel.y + 118, kGrey, 14.0f);
    // Without a check result the size shows a fixed estimate, and the note below falls back to a
    // fixed text.
    draw_text(g, app.update_info ? app.update_info->size : "~8.7 MB", value_x, panel.y + 118, kWhite, 14.0f);
    draw_text(g, "Máy chủ OTA:", label_x, panel.y + 152, kGrey, 14.0f);
    draw_text(g, "https://" + host + "/api/v1/apps", value_x, panel.y + 152, kSkyBlue, 14.0f);
    draw_text(g, "Ghi chú:", label_x, panel.y + 186, kGrey, 14.0f);
    const std::string note =
        app.update_info ? app.update_info->tagline : "Bản vá tối ưu tải poster và xem phim chuẩn tỉ lệ";
    draw_text_wrapped(g, note, value_x, panel.y + 186, 490, 2, 0xFFCBD5E1, 13.0f);
}

void draw_progress(Graphics& g, const AppState& app, const Rect& panel) {
    // The bar stays hidden until progress moves or the install is done. A finished install at 0 %
    // still shows it.
    if (app.update_progress == 0 && !app.update_done) return;
    const int x = panel.x + 28;
    const int y = panel.y + 270;
    // The percentage is scaled to the 624 px track: 50 gives 312 px filled.
    const int filled = static_cast<int>(static_cast<float>(app.update_progress) / 100.0f * 624.0f);
    fill_rect(g.framebuffer, x, y, 624, 10, 0xFF383838);
    fill_rect(g.framebuffer, x, y, filled, 10, app.update_done ? kGreen : kRed);
    draw_text(g, "Tiến trình: " + std::to_string(app.update_progress) + "%", x, panel.y + 262, kWhite, 12.0f);
}

// Four cases. Done gives a green restart button. Running or checking shows only a warning line. A
// check result gives a red update or reinstall button. With none of these, only the close button
// is drawn.
void draw_buttons(Graphics& g, const AppState& app, const Rect& panel) {
    Framebuffer& fb = g.framebuffer;
    const int y = panel.y + 336;
    const int baseline = panel.y + 358;
    if (app.update_done) {
        fill_rounded_rect(fb, panel.x + 28, y, 220, 32, 6, kGreen);
        draw_text(g, "[A] KHỞI ĐỘNG LẠI", panel.x + 48, baseline, 0xFF000000, 13.0f);
    } else if (app.update_progress != 0 || app.update_checking) {
        draw_text(g, "Đang thực hiện cập nhật... Vui lòng không tắt máy!", panel.x + 28, baseline, kGrey, 13.0f);
        // Returns before the close button, so none is offered while work runs.
        return;
    } else if (app.update_info) {
        fill_rounded_rect(fb, panel.x + 28, y, 220, 32, 6, kRed);
        draw_text(g, app.update_is_newer ? "[A] CẬP NHẬT NGAY" : "[A] CÀI LẠI TỪ MÁY CHỦ", panel.x + 42, baseline,
                  kWhite, 13.0f);
    }
    fill_rounded_rect(fb, panel.x + 540, y, 112, 32, 6, 0xFF334155);
    draw_text(g, "[B] ĐÓNG", panel.x + 570, baseline, kWhite, 13.0f);
}

}  // namespace

void draw_update_overlay(Graphics& g, const AppState& app) {
    Framebuffer& fb = g.framebuffer;
    const int w = static_cast<int>(fb.width);
    const int h = static_cast<int>(fb.height);
    // A translucent dark cover leaves the rows dimly visible behind the panel.
    fill_rect(fb, 0, 0, w, h, 0xBB0B0F19);
    const Rect panel = update_panel_rect(w, h);
    fill_rounded_rect(fb, panel.x, panel.y, panel.w, panel.h, 12, 0xFF151D30);
    draw_rect_outline(fb, panel.x, panel.y, panel.w, panel.h, 2, kRed);
    fill_rounded_rect(fb, panel.x, panel.y, panel.w, 52, 12, 0xFF1E293B);
    // The header band's rounded fill also rounds its bottom corners. This 8-row strip from `y +
    // 44` to `y + 52` squares them off where the band meets the panel body.
    fill_rect(fb, panel.x, panel.y + 44, panel.w, 8, 0xFF1E293B);
    draw_rect_outline(fb, panel.x, panel.y, panel.w, 52, 2, kRed);
    draw_text(g, "CẬP NHẬT ỨNG DỤNG (" + std::string(app_store_host()) + ")", panel.x + 24, panel.y + 34, kAmber,
              18.0f);
    draw_details(g, app, panel);
    draw_progress(g, app, panel);
    if (!app.update_status.empty()) {
        draw_text(g, app.update_status, panel.x + 28, panel.y + 314, app.update_done ? kGreen : kAmber, 13.0f);
    }
    // A 1-px divider at `y + 326` separates the status line from the buttons at `y + 336`.
    fill_rect(fb, panel.x + 20, panel.y + 326, 640, 1, kMutedColor);
    draw_buttons(g, app, panel);
}

}  // namespace zr
