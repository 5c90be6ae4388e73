#include "player/tplayer_session.h"

namespace zr {

PlaybackResult run_tplayerslave_session(Framebuffer&, std::string_view url, std::string_view title,
                                        std::string_view subtitle, std::optional<int64_t> resume_secs) {
    return play_ffplay(url, title, subtitle, resume_secs);  // placeholder until the session exists
}

}  // namespace zr
