// The HLS playlist rewrite: a playlist whose segment lines are relative is fetched once and
// rewritten with absolute segment URLs into the player's control folder, because the hardware
// player resolves relative lines against the local file rather than the stream's address.
//
//   if (auto path = prepare_hls_playlist(url)) url_for_player = *path;
//
// Main thread only; blocks for the download (curl gives up after 10 seconds).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zr {

// The path of the rewritten playlist ("stream.m3u8" in the player's control folder), or nothing
// when the URL is no HLS playlist or the download or the write failed.
std::optional<std::string> prepare_hls_playlist(std::string_view url);
// The same with the playlist written into `player_dir` (tests use a temporary folder).
std::optional<std::string> prepare_hls_playlist(std::string_view url, const std::string& player_dir);

// `url` up to and including its last "/", or all of it when it has none.
std::string_view playlist_base(std::string_view url);

// The playlist `text` (raw bytes) downloaded from `url` with every entry line made absolute: tags
// and absolute URLs kept, "/path" lines put after the scheme and host, other lines after the base;
// lines trimmed, blank ones dropped, each ended by "\n".
std::string rewrite_playlist(std::string_view text, std::string_view url);

}  // namespace zr
