// The console's display layer and audio around a hardware playback: the interface layer's alpha
// mode, the audio set-up script and the volume steps. Best effort: failures are logged or ignored.
// On the console build each step runs only where "/dev/fb0" exists (on the console itself); the
// device-independent build runs them always.
//
//   set_ui_layer_alpha(true);   // the video shows beneath the interface layer
//   run_audio_setup();
//   step_volume(true);
//   std::string v = volume_text();   // "3/7 (42%)", "67%" or ""
//
// Main thread only (inside the hardware-player session).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zr {

// Requests of the sunxi display driver on "/dev/disp". Both take the address of four machine words:
// screen 0, the address of a layer-configuration record, the number of records (1), and 0.
inline constexpr unsigned long kDispLayerSetConfig = 0x47;
inline constexpr unsigned long kDispLayerGetConfig = 0x48;

// The driver's layer-configuration record: 184 bytes, of which the program sets only these fields
// (integers in the machine's byte order) and hands every other byte back as the driver gave it.
inline constexpr size_t kLayerConfigSize = 184;
inline constexpr size_t kLayerAlphaModeOffset = 5;   // uint8: 0 per-pixel alpha, 1 global alpha
inline constexpr size_t kLayerAlphaValueOffset = 6;  // uint8: the global alpha, always 255
inline constexpr size_t kLayerChannelOffset = 172;   // uint32: the channel, 1 for the interface
inline constexpr size_t kLayerIdOffset = 176;        // uint32: the layer in the channel, 0

// Where the devices and the shell are, and how a request reaches the display driver. The console's
// values are the defaults (the request is ioctl); tests use temporary files and answer the
// requests themselves.
struct DisplayAudioSetup {
    std::string framebuffer_device;  // its presence marks the console
    std::string display_device;
    std::string shell;
    std::function<int(int fd, unsigned long request, void* arg)> display_request;

    static DisplayAudioSetup console();
};

// Switches the interface layer to per-pixel alpha (true) or to an opaque global alpha (false).
void set_ui_layer_alpha(bool per_pixel_alpha);
void set_ui_layer_alpha(bool per_pixel_alpha, const DisplayAudioSetup& setup);

// Unmutes the console and sets its mixer levels through the one fixed shell script.
void run_audio_setup();
void run_audio_setup(const DisplayAudioSetup& setup);

// One step louder (true) or softer (false) on the headphone and line-out mixer controls.
void step_volume(bool louder);
void step_volume(bool louder, const DisplayAudioSetup& setup);

// The headphone volume as a short text ("3/7 (42%)" from tinymix, else amixer's "67%"), empty
// when neither tells it.
std::string volume_text();
std::string volume_text(const DisplayAudioSetup& setup);

}  // namespace zr
