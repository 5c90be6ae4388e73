// Playback: the entry that the shell calls to play one stream, and the result it hands back.
// `play_video` signs streams of the VSMOV source through the backend, turns other "https://"
// streams into "http://", and plays the URL in mpv, else in the hardware player's session, else in
// ffplay (the device-independent build has no ffplay step and goes to the session instead).
//
//   PlaybackResult r = play_video(fb, episode.url, detail.title, "Tập 1 [Server 1]", resume_secs);
//   if (r.action == PlaybackAction::NextEpisode) ...
//
// A stream URL that begins with "-" would be read by mpv or ffplay as an option, so it is refused:
// no player starts and the result is {0, Exited, 0}.
//
// Main thread only: playback blocks until the player has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// A way to play one stream: framebuffer, URL, title, subtitle, resume position.
using PlayFunction = std::function<PlaybackResult(Framebuffer&, std::string_view, std::string_view,
                                                  std::string_view, std::optional<int64_t>)>;

// Where the players are, whom to ask for signed URLs and which session drives the hardware player.
// The console's values are the defaults; tests point the paths into a temporary folder and put a
// session of their own in.
struct PlayerSetup {
    std::string backend_url;  // scheme and host, no trailing "/"
    std::string stream_host;  // host name of the VSMOV source's streams
    std::string system_mpv;
    std::string sdcard_mpv;
    std::string hardware_player;
    PlayFunction hardware_session;

    static PlayerSetup console();
};

// Plays `url` in mpv, else in the hardware player, else in ffplay, and waits for it to end.
PlaybackResult play_video(Framebuffer& fb, std::string_view url, std::string_view title, std::string_view subtitle,
                          std::optional<int64_t> resume_secs);
PlaybackResult play_video(Framebuffer& fb, std::string_view url, std::string_view title, std::string_view subtitle,
                          std::optional<int64_t> resume_secs, const PlayerSetup& setup);

// Plays `url` in ffplay and waits; always returns {0, Exited, 0}.
PlaybackResult play_ffplay(std::string_view url, std::string_view title, std::string_view subtitle,
                           std::optional<int64_t> resume_secs);

// The body of the signed-URL request: {"url":"..."} with `url` as a JSON string.
std::string extract_request_body(std::string_view url);

// `url` with every "https://" turned into "http://", when it begins with "https://" and does not
// contain "vsmov"; otherwise `url` unchanged.
std::string rewrite_stream_scheme(std::string_view url);

}  // namespace zr
