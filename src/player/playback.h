// Playback: the entry that the shell calls to play one stream, and the result it hands back.
//
//   PlaybackResult r = play_video(fb, episode.url, detail.title, "Tập 1 [Server 1]", resume_secs);
//   if (r.action == PlaybackAction::NextEpisode) ...
//
// Main thread only: playback blocks until the player has ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "framebuffer/framebuffer.h"

namespace zr {

// How a playback ended. Only the hardware-player session produces values other than Exited.
enum class PlaybackAction : uint8_t { Exited = 0, NextEpisode = 1, PrevEpisode = 2 };

struct PlaybackResult {
    int64_t position_secs = 0;  // never negative
    PlaybackAction action = PlaybackAction::Exited;
    int64_t duration_secs = 0;  // never negative

    bool operator==(const PlaybackResult&) const = default;
};

// "Exited", "NextEpisode" or "PrevEpisode".
std::string_view action_name(PlaybackAction action);

// Plays `url` in mpv, else in the hardware player, else in ffplay, and waits for it to end.
PlaybackResult play_video(Framebuffer& fb, std::string_view url, std::string_view title, std::string_view subtitle,
                          std::optional<int64_t> resume_secs);

// Plays `url` in ffplay and waits; always returns {0, Exited, 0}.
PlaybackResult play_ffplay(std::string_view url, std::string_view title, std::string_view subtitle,
                           std::optional<int64_t> resume_secs);

}  // namespace zr
