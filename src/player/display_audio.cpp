#include "player/display_audio.h"

namespace zr {

// Placeholders until the display and audio control exist.
void set_ui_layer_alpha(bool) {}
void run_audio_setup() {}
void step_volume(bool) {}
std::string volume_text() { return {}; }

}  // namespace zr
