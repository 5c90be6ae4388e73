/*
 * Opens the screen by opening the device, reading its screen information and mapping its memory;
 * each step that fails falls back to a back buffer alone. The back buffer always packs each row
 * into width*4 bytes, while stride describes the mapping's rows, and present copies between the
 * two layouts. A Framebuffer owns its mapping, its descriptor and its pixels: a move hands them to
 * the new object, and release frees them.
 */
#include "framebuffer/framebuffer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/config.h"
#include "common/log.h"
#include "common/text.h"

namespace zr {

namespace {

struct ScreenSize {
    size_t width;
    size_t height;
};

// Size used when the device reports none. Device-independent builds always take 1280x720; other
// builds take 1024x768 only for a model that is_brick_device recognises.
ScreenSize default_size(const FramebufferDevice& device) {
    if constexpr (config::kDeviceIndependent) {
        return {1280, 720};
    } else {
        if (is_brick_device(device.model_file)) return {1024, 768};
        return {1280, 720};
    }
}

// The back buffer alone: no device, nothing presented.
Framebuffer headless(ScreenSize size) {
    // On 32-bit ARM a device's reported size can overflow the pixel count; a wrapped count would
    // give a buffer smaller than the screen that every frame is drawn into.
    if (size.height != 0 && size.width > SIZE_MAX / 4 / size.height) {
        // Example: on a 32-bit target SIZE_MAX/4 is 1073741823, so a 40000x40000 request (1.6
        // billion pixels) ends the program here instead of wrapping.
        fatal("[Framebuffer] A back buffer of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
              " pixels does not fit in memory");
    }
    Framebuffer fb;
    fb.width = size.width;
    fb.height = size.height;
    fb.stride = size.width * 4;
    fb.pixels.assign(size.width * size.height, kBackgroundColor);
    return fb;
}

}  // namespace

FramebufferDevice FramebufferDevice::console() {
    FramebufferDevice d;
    d.device_path = std::string(config::kFramebufferDevice);
    d.model_file = std::string(config::kModelFile);
    d.get_var_info = [](int fd, fb_var_screeninfo* v) { return ::ioctl(fd, FBIOGET_VSCREENINFO, v); };
    d.get_fix_info = [](int fd, fb_fix_screeninfo* f) { return ::ioctl(fd, FBIOGET_FSCREENINFO, f); };
    d.pan_display = [](int fd, fb_var_screeninfo* v) { return ::ioctl(fd, FBIOPAN_DISPLAY, v); };
    return d;
}

// The model file decides whenever it reads as valid UTF-8, even when it lacks "brick". The
// environment variable is consulted only when the file is missing, unreadable or not UTF-8.
bool is_brick_device(const std::string& model_file) {
    if (auto text = read_file(model_file); text && is_valid_utf8(*text)) {
        return ascii_fold_lower(*text).find("brick") != std::string::npos;
    }
    if (auto env = env_text("TRIMUI_DEVICE")) return ascii_fold_lower(*env).find("brick") != std::string::npos;
    return false;
}

bool is_brick_device() { return is_brick_device(std::string(config::kModelFile)); }

bool simulator_forced() {
    auto v = env_text("TRIMUI_SIMULATOR");
    return v && (*v == "1" || ascii_fold_lower(*v) == "true");
}

Framebuffer Framebuffer::open() { return open(FramebufferDevice::console()); }

Framebuffer Framebuffer::open(const FramebufferDevice& device) {
    const ScreenSize defaults = default_size(device);

    // The device-independent variant keeps a canvas ready before it touches the device, and runs
    // on it when the device cannot be opened.
    Framebuffer canvas;
    if constexpr (config::kDeviceIndependent) canvas = headless(defaults);

    std::string reason;
    int fd = -1;
    // Forcing the simulator is honoured only outside the device-independent variant, which always
    // tries the device.
    if (!config::kDeviceIndependent && simulator_forced()) {
        reason = "Forced simulator mode";
    } else {
        fd = ::open(device.device_path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        if (fd < 0) reason = os_error_text(errno);
    }
    // Both branches return a back buffer of the default size; the device-independent one reuses
    // the canvas built above.
    if (fd < 0) {
        if constexpr (config::kDeviceIndependent) {
            log_line("[Framebuffer] Notice: Could not open /dev/fb0 (" + reason + "). Running headless in RAM.");
            return canvas;
        } else {
            log_line("[Framebuffer] Notice: Could not open /dev/fb0 (" + reason +
                     "). Initializing Desktop Simulator mode.");
            return headless(defaults);
        }
    }

    // Failed requests leave their structure all zero, which the size rules below handle.
    fb_var_screeninfo var;
    fb_fix_screeninfo fix;
    std::memset(&var, 0, sizeof var);
    std::memset(&fix, 0, sizeof fix);
    (void)device.get_var_info(fd, &var);
    (void)device.get_fix_info(fd, &fix);

    // A panned display is moved back to offset 0,0 so that the visible area starts at the first
    // byte of the mapping, where present writes. The device-independent variant leaves the offsets
    // as they are.
    if (!config::kDeviceIndependent && (var.xoffset != 0 || var.yoffset != 0)) {
        var.xoffset = 0;
        var.yoffset = 0;
        (void)device.pan_display(fd, &var);
    }

    ScreenSize size = defaults;
    // The device's resolution is used only when both axes are nonzero: xres 1280 with yres 0 keeps
    // the defaults.
    if (var.xres != 0 && var.yres != 0) size = {var.xres, var.yres};
    // A device that reports no line length gets the packed width, e.g. 5120 bytes for 1280 pixels.
    const size_t stride = fix.line_length != 0 ? fix.line_length : size.width * 4;

    void* map = MAP_FAILED;
    if (fix.smem_len != 0) map = ::mmap(nullptr, fix.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED || map == nullptr) {
        if constexpr (config::kDeviceIndependent) {
            log_line("[Framebuffer] Warning: mmap /dev/fb0 failed. Running headless in RAM.");
        } else {
            log_line("[Framebuffer] Warning: mmap /dev/fb0 failed. Running in emulator mode.");
        }
        ::close(fd);
        return headless(size);
    }

    log_line("[Framebuffer] Mapped /dev/fb0: " + std::to_string(size.width) + "x" + std::to_string(size.height) +
             " stride: " + std::to_string(stride) + " bytes");
    // The back buffer stays packed; only stride, which is overwritten next, describes the device's
    // rows, and those rows may carry padding.
    Framebuffer fb = headless(size);
    fb.mapping = static_cast<uint8_t*>(map);
    fb.mapping_len = fix.smem_len;
    fb.stride = stride;
    fb.fd = fd;
    return fb;
}

Framebuffer Framebuffer::in_memory(size_t width, size_t height) { return headless({width, height}); }

// Matching strides allow one copy, e.g. 5120*720 bytes for 1280x720 at stride 5120. A padded
// stride such as 5632 sends row r to offset r*5632 instead. Both paths stop at mapping_len, so a
// mapping smaller than the screen gets only what fits.
void Framebuffer::present() const {
    if (mapping == nullptr || mapping_len == 0) return;
    const size_t row_bytes = width * 4;
    const auto* src = reinterpret_cast<const uint8_t*>(pixels.data());
    if (stride == row_bytes) {
        std::memcpy(mapping, src, std::min(row_bytes * height, mapping_len));
        return;
    }
    for (size_t r = 0; r < height; ++r) {
        const size_t offset = r * stride;
        if (offset >= mapping_len) break;
        std::memcpy(mapping + offset, src + r * row_bytes, std::min(row_bytes, mapping_len - offset));
    }
}

// Zero-filling before unmapping blanks the device memory, and swapping with an empty vector frees
// the pixel storage itself. Every field is reset, so a second call, such as the destructor's after
// close, does nothing.
void Framebuffer::release() {
    if (mapping != nullptr && mapping_len > 0) {
        std::memset(mapping, 0, mapping_len);
        ::munmap(mapping, mapping_len);
    }
    mapping = nullptr;
    mapping_len = 0;
    std::vector<uint32_t>().swap(pixels);
    if (fd != -1) ::close(fd);
    fd = -1;
}

// Taking the framebuffer by value moves the caller's object in, so its resources are released here
// and the moved-from original holds none.
void Framebuffer::close(Framebuffer fb) { fb.release(); }

Framebuffer::~Framebuffer() { release(); }

Framebuffer::Framebuffer(Framebuffer&& o) noexcept
    : pixels(std::move(o.pixels)),
      width(o.width),
      height(o.height),
      mapping(std::exchange(o.mapping, nullptr)),
      mapping_len(std::exchange(o.mapping_len, 0)),
      stride(o.stride),
      fd(std::exchange(o.fd, -1)) {}

Framebuffer& Framebuffer::operator=(Framebuffer&& o) noexcept {
    if (this != &o) {
        // The object's own resources are released before it takes the other's. The self-check
        // stops an object from releasing what it is about to take.
        release();
        pixels = std::move(o.pixels);
        width = o.width;
        height = o.height;
        mapping = std::exchange(o.mapping, nullptr);
        mapping_len = std::exchange(o.mapping_len, 0);
        stride = o.stride;
        fd = std::exchange(o.fd, -1);
    }
    return *this;
}

}  // namespace zr
