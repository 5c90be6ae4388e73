#include "player/playback.h"

#include "player/tplayer_session.h"

namespace zr {

std::string_view action_name(PlaybackAction action) {
    switch (action) {
        case PlaybackAction::NextEpisode: return "NextEpisode";
        case PlaybackAction::PrevEpisode: return "PrevEpisode";
        case PlaybackAction::Exited: break;
    }
    return "Exited";
}

// Placeholders until the player choice exists.
PlaybackResult play_video(Framebuffer&, std::string_view, std::string_view, std::string_view, std::optional<int64_t>) {
    return {};
}

PlaybackResult play_ffplay(std::string_view, std::string_view, std::string_view, std::optional<int64_t>) { return {}; }

}  // namespace zr
