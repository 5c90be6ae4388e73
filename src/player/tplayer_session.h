// The hardware-player session: plays one stream in the console's CedarX player `tplayerslave`,
// driving it through the command FIFO and the two status files of its control folder, with the
// program's own overlay drawn above the video.
//
//   PlaybackResult r = run_tplayerslave_session(fb, url, title, subtitle, std::nullopt);
//
// Main thread only; blocks until the playback has ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "framebuffer/framebuffer.h"
#include "player/playback.h"

namespace zr {

PlaybackResult run_tplayerslave_session(Framebuffer& fb, std::string_view url, std::string_view title,
                                        std::string_view subtitle, std::optional<int64_t> resume_secs);

}  // namespace zr
