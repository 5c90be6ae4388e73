// The HLS playlist rewrite: a playlist whose segment lines are relative is fetched once and
// rewritten with absolute segment URLs into the player's control folder.
//
//   if (auto path = prepare_hls_playlist(url)) url_for_player = *path;
//
// Main thread only; blocks for the download.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zr {

// The path of the rewritten playlist, or nothing when the URL is no HLS playlist or the download failed.
std::optional<std::string> prepare_hls_playlist(std::string_view url);

}  // namespace zr
