/*
 * Names the source server of each episode and ranks server names by where their source comes from.
 * It lists the distinct servers in that rank, keeping the first-seen order within a rank.
 */
#include "cinaro/servers.h"

#include <algorithm>

#include "common/text.h"

namespace zr {

namespace detail {

// Gives the trimmed server name, or "Server 1" when the name is missing or only whitespace. The
// view points into the episode or at a literal, so it must not outlive the episode.
std::string_view server_name_view(const Episode& episode) {
    if (episode.serverName) {
        const std::string_view trimmed = trim_unicode_whitespace(*episode.serverName);
        if (!trimmed.empty()) return trimmed;
    }
    return "Server 1";
}

}  // namespace detail

namespace {

// 0 for the catalogue's own sources, 1 for VSMOV, 2 for everything else. The tests are
// case-sensitive on purpose: the backend spells its sources exactly so.
int source_class(std::string_view name) {
    const auto has = [name](std::string_view word) { return name.find(word) != std::string_view::npos; };
    // First match wins: "VSMOV Ophim" falls in class 0.
    if (has("KKPhim") || has("ZRP") || has("Ophim")) return 0;
    if (has("VSMOV")) return 1;
    return 2;
}

}  // namespace

std::string episode_server_name(const Episode& episode) { return std::string(detail::server_name_view(episode)); }

bool server_priority_less(std::string_view a, std::string_view b) { return source_class(a) < source_class(b); }

std::vector<std::string> server_names(const std::vector<Episode>& episodes) {
    std::vector<std::string> names;
    for (const Episode& e : episodes) {
        const std::string_view name = detail::server_name_view(e);
        // The linear duplicate check keeps first-seen order. Since the views are trimmed, names
        // that differ only by surrounding whitespace collapse into one.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    }
    if (names.empty()) return {"Mặc định"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return server_priority_less(a, b); });
    return names;
}

std::vector<Episode> server_episodes(const std::vector<Episode>& episodes, std::string_view server) {
    std::vector<Episode> out;
    episodes_of_server(episodes, server, [&out](const Episode& e) { out.push_back(e); });
    return out;
}

}  // namespace zr
