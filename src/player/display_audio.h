// The console's display layer and audio around a hardware playback: the interface layer's alpha
// mode, the audio set-up script and the volume steps. Best effort: failures are logged or ignored.
//
//   set_ui_layer_alpha(true);   // the video shows beneath the interface layer
//   run_audio_setup();
//   step_volume(true);
//   std::string v = volume_text();
//
// Main thread only (inside the hardware-player session).
#pragma once

#include <string>

namespace zr {

void set_ui_layer_alpha(bool per_pixel_alpha);
void run_audio_setup();
void step_volume(bool louder);
std::string volume_text();

}  // namespace zr
