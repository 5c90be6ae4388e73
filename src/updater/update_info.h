// What an app-store check found: this program's entry in the store's catalogue, with the flag that
// says whether its version is newer than the running one. The main loop keeps the last one in its
// state and the update page draws it.
//
//   UpdateInfo info{.id = "zr-cinaro", .version = "1.0.1", .is_newer = true};
//   draw_text(g, "v" + info.version, x, y, white, 15.0f);
//   std::string_view host = app_store_host();   // "store.example.com"
//
// A plain value: any thread may make, copy or read one.
#pragma once

#include <string>
#include <string_view>

#include "common/config.h"

namespace zr {

struct UpdateInfo {
    std::string id;
    std::string name;
    std::string version;
    std::string size;
    std::string download_url;
    std::string tagline;
    bool is_newer = false;
};

// The store's host name: its configured address without the scheme. Status texts and the update
// page name the store by it.
constexpr std::string_view app_store_host() {
    std::string_view url = config::kAppStoreUrl;
    const size_t scheme_end = url.find("://");
    return scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
}

}  // namespace zr
