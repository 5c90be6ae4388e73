// The app-store check: asks the store for its catalogue, picks this program's entry and compares
// its version with the running one. Also the messages of the update channel, on which the check
// and install threads report to the main loop.
//
//   auto [tx, rx] = make_channel<UpdateEvent>();
//   spawn_detached([tx] { update_check_thread(tx); });
//   ...
//   while (std::optional<UpdateEvent> e = rx.try_recv()) apply(*e);   // main loop
//
//   Result<UpdateInfo> r = check_update();          // blocks for up to curl's 8 s limit
//   bool newer = is_newer_version("v1.0.1");         // true against "1.0.0"
//
// Threads: `check_update` runs on any thread (the update-screenshot mode calls it on the main
// thread, the main loop starts `update_check_thread` on a detached thread of its own); the version
// functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/channel.h"
#include "common/result.h"
#include "updater/update_info.h"

namespace zr {

// One message on the update channel.
struct UpdateEvent {
    // The result of one check: the entry found, or an error text ready to show.
    struct Checked {
        Result<UpdateInfo> result;
    };
    // Install progress in percent.
    struct Progress {
        uint8_t percent = 0;
    };
    // The install of this version has finished.
    struct Done {
        std::string version;
    };
    // The install failed; the text is ready to show.
    struct Error {
        std::string text;
    };

    std::variant<Checked, Progress, Done, Error> value;
};

using UpdateSender = Sender<UpdateEvent>;

// Checks the compiled-in store.
[[nodiscard]] Result<UpdateInfo> check_update();
// Checks the store at `store_url` (scheme and host; tests give a loopback address). The error
// texts name the store by `store_url` without its scheme.
[[nodiscard]] Result<UpdateInfo> check_update(std::string_view store_url);

// True when `remote` (leading lower-case "v"s ignored) is newer than the running version.
bool is_newer_version(std::string_view remote);

// Calls `visit` with each "."-separated piece of `text` that reads as an unsigned 32-bit decimal
// number (an optional "+", then digits only), in order; other pieces are skipped.
template <class Visit>
void version_parts(std::string_view text, Visit&& visit);

// The numeric parts of a version text: "1..01.x" gives 1, 1.
std::vector<uint32_t> parse_version(std::string_view text);

// Body of a check thread: one check of `store_url`, its result sent as `Checked`.
void update_check_thread(UpdateSender sender, std::string store_url);

namespace detail {
// The number that one piece of a version text reads as, or -1.
int64_t version_piece_value(std::string_view piece);
}  // namespace detail

template <class Visit>
void version_parts(std::string_view text, Visit&& visit) {
    while (true) {
        const size_t dot = text.find('.');
        const int64_t value = detail::version_piece_value(text.substr(0, dot));
        if (value >= 0) visit(static_cast<uint32_t>(value));
        if (dot == std::string_view::npos) return;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace zr
