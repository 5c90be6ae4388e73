// Source servers of a title: a detail lists the episodes of every server in one list, each episode
// naming its server. These functions give the server chips of the detail screen in their display
// order (the catalogue sources "KKPhim", "ZRP" and "Ophim" first, then "VSMOV", then the rest) and
// pick out the episodes of one server.
//
//   std::vector<std::string> servers = server_names(detail.episodes);   // never empty
//   std::vector<Episode> grid = server_episodes(detail.episodes, servers[selected]);
//
// Everything here is pure and recomputed on each call (the renderer calls it on every frame of the
// detail screen). Any thread may call these functions; the program calls them on the main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cinaro/records.h"

namespace zr {

// The server name of an episode: its `serverName` without white space at either end, or
// "Server 1" when it has none or a blank one.
std::string episode_server_name(const Episode& episode);

// True when the source class of `a` comes before that of `b`. Names of the same class are
// equivalent, so a stable sort keeps their first-seen order.
bool server_priority_less(std::string_view a, std::string_view b);

// The distinct server names of `episodes`, ordered by source class and then by first appearance;
// "Mặc định" alone for an empty list.
std::vector<std::string> server_names(const std::vector<Episode>& episodes);

// Copies of the episodes whose server name is `server` (byte for byte), in list order. The copies
// keep their `serverName` untouched.
std::vector<Episode> server_episodes(const std::vector<Episode>& episodes, std::string_view server);

namespace detail {
// The server name of `episode` as a view into the episode or into a literal.
std::string_view server_name_view(const Episode& episode);
}  // namespace detail

// Calls `visit` with each episode of `episodes` whose server name is `server`, in list order.
template <class Visit>
void episodes_of_server(const std::vector<Episode>& episodes, std::string_view server, Visit&& visit) {
    for (const Episode& e : episodes) {
        if (detail::server_name_view(e) == server) visit(e);
    }
}

}  // namespace zr
