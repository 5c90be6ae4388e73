// The screen: a back buffer of 0xAARRGGBB pixels that every frame is drawn into, and, when the
// console's framebuffer device can be opened and mapped, a shared mapping that finished frames are
// copied into. Without a mapping the program runs on the back buffer alone ("Desktop Simulator
// mode", or "emulator mode" when the device opened but could not be mapped).
//
//   Framebuffer fb = Framebuffer::open();
//   fb.pixels[y * fb.width + x] = 0xFFFF0000;
//   fb.present();
//   Framebuffer::close(std::move(fb));   // zero-fills the device memory, unmaps, closes
//
// Main thread only: there is no lock, and none is needed.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zr {

inline constexpr uint32_t kBackgroundColor = 0xFF0F0F0F;

// Where the device and the model file are, and how the screen-information requests reach the
// device. The console's values are the defaults; tests put a temporary file of the right size in
// the device's place and answer the requests themselves.
struct FramebufferDevice {
    std::string device_path;
    std::string model_file;
    std::function<int(int fd, fb_var_screeninfo*)> get_var_info;
    std::function<int(int fd, fb_fix_screeninfo*)> get_fix_info;
    std::function<int(int fd, fb_var_screeninfo*)> pan_display;

    static FramebufferDevice console();
};

struct Framebuffer {
    std::vector<uint32_t> pixels;
    size_t width = 0;
    size_t height = 0;
    uint8_t* mapping = nullptr;
    size_t mapping_len = 0;
    size_t stride = 0;
    int fd = -1;

    Framebuffer() = default;
    Framebuffer(Framebuffer&& other) noexcept;
    Framebuffer& operator=(Framebuffer&& other) noexcept;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    // Closing is also what the destructor does.
    ~Framebuffer();

    // Opens the console's device, or falls back to the back buffer alone; never fails.
    static Framebuffer open();
    static Framebuffer open(const FramebufferDevice& device);

    // Copies the whole back buffer into the device mapping; does nothing without one.
    void present() const;

    // Zero-fills and unmaps the device memory, releases the back buffer and closes the device.
    static void close(Framebuffer fb);

    // A back buffer of the given size with no device, for drawing tests and benchmarks.
    static Framebuffer in_memory(size_t width, size_t height);

private:
    void release();
};

// Console model: "/etc/trimui_device.txt" contains "brick" (any case), or, when that file cannot be
// read, the environment variable TRIMUI_DEVICE does.
bool is_brick_device();
bool is_brick_device(const std::string& model_file);

// TRIMUI_SIMULATOR is exactly "1", or "true" in any case.
bool simulator_forced();

}  // namespace zr
