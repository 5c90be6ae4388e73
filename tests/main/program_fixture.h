// What the end-to-end tests of the real program share.
#pragma once

#include <string>
#include <vector>

#include "cinaro/cinaro_fixtures.h"
#include "cinaro/history.h"

namespace zr::test {

// Writes a watch history of three entries whose posters live on `server`: with the four film cards
// of "home_posters.json" they make the seven posters that end the screenshot's poster wait early.
inline void save_poster_history(const std::string& path, const LocalServer& server) {
    std::vector<HistoryItem> history;
    for (int i = 1; i <= 3; ++i)
        history.push_back(HistoryItem{"h" + std::to_string(i), "Đã xem", server.base_url() +
                                      "/posters/poster_600x900.jpg?history=" + std::to_string(i), "S", 1, "1", "u",
                                      30, 100, static_cast<uint64_t>(10 - i)});
    save_history(path, history);
}

}  // namespace zr::test
