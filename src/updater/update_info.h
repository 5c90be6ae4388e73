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
    std::string id;            // always "zr-cinaro": the entry is chosen by it
    std::string name;          // "ZR-Cinaro" when the store gives none
    std::string version;       // "1.0.1" when the store gives none
    std::string size;          // "8.7 MB" when the store gives none
    std::string download_url;  // the store's own package address when the entry names none
    std::string tagline;
    bool is_newer = false;     // `version` is newer than the running program's

    bool operator==(const UpdateInfo&) const = default;
};

// A store address without its scheme: "https://store.example.com" names "store.example.com".
constexpr std::string_view store_host(std::string_view store_url) {
    const size_t scheme_end = store_url.find("://");
    return scheme_end == std::string_view::npos ? store_url : store_url.substr(scheme_end + 3);
}

// The store's host name: its configured address without the scheme. Status texts and the update
// page name the store by it.
constexpr std::string_view app_store_host() { return store_host(config::kAppStoreUrl); }

}  // namespace zr
