// A whole update install as the main loop runs it, for the tests: a temporary package path and app
// folder, the install on a thread of its own, and its messages as short texts.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/test_support.h"
#include "updater/update_install.h"

namespace zr::test {

// One event as a short text: "15", "Done 1.0.1", "Error <text>".
inline std::string describe(const UpdateEvent& e) {
    if (const auto* p = std::get_if<UpdateEvent::Progress>(&e.value)) return std::to_string(p->percent);
    if (const auto* d = std::get_if<UpdateEvent::Done>(&e.value)) return "Done " + d->version;
    if (const auto* f = std::get_if<UpdateEvent::Error>(&e.value)) return "Error " + f->text;
    return "Checked";
}

// The permission bits of `path` (0 when it cannot be read).
inline mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct InstallFixture {
    TempDir tmp;
    InstallPaths paths{tmp.file("update.zip"), tmp.file("app")};

    // Runs one install on a thread of its own, as the main loop does, and collects its messages
    // until its sender is gone.
    std::vector<std::string> install(const std::string& url, const std::string& version = "1.0.1") {
        auto [tx, rx] = make_channel<UpdateEvent>();
        std::thread worker(update_install_thread, std::move(tx), url, version, paths);
        std::vector<std::string> events;
        while (true) {
            std::optional<UpdateEvent> e = rx.recv_timeout(std::chrono::seconds(60));
            if (!e) break;
            events.push_back(describe(*e));
        }
        worker.join();
        return events;
    }
    std::string at(const std::string& rel) const { return paths.app_dir + "/" + rel; }
};

}  // namespace zr::test
