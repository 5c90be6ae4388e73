#include "player/hls.h"

namespace zr {

// Placeholder until the playlist rewrite exists.
std::optional<std::string> prepare_hls_playlist(std::string_view) { return std::nullopt; }

}  // namespace zr
