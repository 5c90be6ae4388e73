/*
 * Tests console model detection, the simulator switch, and the Framebuffer lifecycle. The
 * FakeDevice helper backs the device memory with a temporary file and replaces the
 * screen-information and pan calls with lambdas over its own structures. open takes its size,
 * stride and mapping from those answers or falls back to defaults; present copies the back buffer
 * row by row into the mapping without going past its length; close zero-fills the device memory.
 */
#include "framebuffer/framebuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/config.h"
#include "common/text.h"
#include "support/test_support.h"

namespace zr {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A temporary file of `len` bytes stands in for the device memory; the screen-information requests
// are answered from the given structures.
struct FakeDevice {
    TempDir dir;
    std::string path;
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    // Counts pan calls; panned keeps the last requested position.
    int pans = 0;
    fb_var_screeninfo panned{};

    // The fill byte lets tests tell untouched memory from written memory. smem_len starts equal to
    // the file length, so the whole file is mappable unless a test lowers it.
    explicit FakeDevice(size_t len, uint8_t fill = 0xAB) {
        path = dir.write("fb0", std::string(len, static_cast<char>(fill)));
        fix.smem_len = static_cast<uint32_t>(len);
    }
    FramebufferDevice device() {
        FramebufferDevice d;
        d.device_path = path;
        // The model file path does not exist, so model detection does not read a real file.
        d.model_file = dir.file("no-model-file");
        // The comma expression copies the structure and then returns 0, which the device code
        // takes as success.
        d.get_var_info = [this](int, fb_var_screeninfo* v) { return *v = var, 0; };
        d.get_fix_info = [this](int, fb_fix_screeninfo* f) { return *f = fix, 0; };
        d.pan_display = [this](int, fb_var_screeninfo* v) { return ++pans, panned = *v, 0; };
        return d;
    }
    std::string memory() const { return read_file(path).value(); }
};

// memcpy reads an unaligned word without undefined behaviour, in native byte order.
uint32_t word_at(const std::string& mem, size_t offset) {
    uint32_t v;
    std::memcpy(&v, mem.data() + offset, 4);
    return v;
}

// A readable file decides the model, even when it is empty. If the file is missing or is not valid
// UTF-8, TRIMUI_DEVICE decides. Matching is case-insensitive through Unicode lowercasing.
TEST(ConsoleModel, FileDecidesBeforeEnvironment) {
    TempDir dir;
    struct Case {
        const char* file;  // nullptr: no file
        const char* env;   // nullptr: unset
        bool brick;
    } cases[] = {
        {"TrimUI Brick\n", nullptr, true},
        {"smart pro", "brick", false},
        {"", "TrimUI Brick", false},  // an empty but readable file wins over the environment
        {nullptr, "TrimUI BRICK", true},
        {nullptr, "bRiCk", true},
        {nullptr, "Smart Pro", false},
        {nullptr, nullptr, false},
        {"\xff\xfe brick", "brick", true},  // unreadable as UTF-8: the environment decides
        {"\xff\xfe brick", nullptr, false},
        {"BRIC\xE2\x84\xAA", nullptr, true},  // Kelvin sign lowercases to k
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("model");
        ::unlink(path.c_str());
        if (c.file != nullptr) dir.write("model", c.file);
        ScopedEnv env("TRIMUI_DEVICE", c.env);
        EXPECT_EQ(is_brick_device(path), c.brick)
            << "file=" << (c.file ? c.file : "(none)") << " env=" << (c.env ? c.env : "(unset)");
    }
    EXPECT_FALSE(is_brick_device(dir.path()));  // a directory cannot be read as text
}

// Only "1" or "true", in any letter case and with no surrounding spaces, forces the simulator.
TEST(ConsoleModel, SimulatorSwitchValues) {
    struct Case {
        const char* value;
        bool forced;
    } cases[] = {{"1", true},     {"true", true}, {"TRUE", true}, {"True", true}, {"0", false},
                 {"yes", false},  {"01", false},  {" 1", false},  {"", false},    {"true ", false},
                 {nullptr, false}, {"\xff", false}};
    for (const auto& c : cases) {
        ScopedEnv env("TRIMUI_SIMULATOR", c.value);
        EXPECT_EQ(simulator_forced(), c.forced) << (c.value ? c.value : "(unset)");
    }
}

// With no device file, open keeps the default size for the build variant. It has no mapping or
// descriptor, and the back buffer starts filled with kBackgroundColor.
TEST(FramebufferOpen, MissingDeviceRunsOnBackBufferAlone) {
    TempDir dir;
    FramebufferDevice d = FramebufferDevice::console();
    d.device_path = dir.file("missing-fb0");
    d.model_file = dir.write("model", "TrimUI Brick");
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    Framebuffer fb = Framebuffer::open(d);
    if constexpr (config::kDeviceIndependent) {
        EXPECT_EQ(fb.width, 1280u);
        EXPECT_EQ(fb.height, 720u);
    } else {
        EXPECT_EQ(fb.width, 1024u);
        EXPECT_EQ(fb.height, 768u);
    }
    EXPECT_EQ(fb.stride, fb.width * 4);
    EXPECT_EQ(fb.mapping, nullptr);
    EXPECT_EQ(fb.mapping_len, 0u);
    EXPECT_EQ(fb.fd, -1);
    ASSERT_EQ(fb.pixels.size(), fb.width * fb.height);
    for (uint32_t p : fb.pixels) ASSERT_EQ(p, kBackgroundColor);
    fb.present();  // nothing to present into; must not crash
}

// When the simulator is forced, open never opens the device, so present and close leave every byte
// with its fill.
TEST(FramebufferOpen, ForcedSimulatorDoesNotTouchTheDevice) {
    if constexpr (config::kDeviceIndependent) GTEST_SKIP() << "no simulator switch in this variant";
    FakeDevice dev(1280 * 720 * 4);
    dev.var.xres = 1280;
    dev.var.yres = 720;
    ScopedEnv sim("TRIMUI_SIMULATOR", "1");
    Framebuffer fb = Framebuffer::open(dev.device());
    EXPECT_EQ(fb.fd, -1);
    EXPECT_EQ(fb.mapping, nullptr);
    fb.present();
    Framebuffer::close(std::move(fb));
    EXPECT_EQ(dev.memory(), std::string(1280 * 720 * 4, '\xAB'));
}

// The stride comes from line_length. In the device-dependent variant, a nonzero yoffset causes
// exactly one pan back to 0,0.
TEST(FramebufferOpen, DeviceSizeStrideAndPan) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    FakeDevice dev(640 * 4 * 480);
    dev.var.xres = 640;
    dev.var.yres = 480;
    dev.var.yoffset = 480;
    dev.fix.line_length = 640 * 4;
    Framebuffer fb = Framebuffer::open(dev.device());
    EXPECT_EQ(fb.width, 640u);
    EXPECT_EQ(fb.height, 480u);
    EXPECT_EQ(fb.stride, 2560u);
    EXPECT_NE(fb.mapping, nullptr);
    EXPECT_EQ(fb.mapping_len, 640u * 4 * 480);
    EXPECT_NE(fb.fd, -1);
    if constexpr (config::kDeviceIndependent) {
        EXPECT_EQ(dev.pans, 0);
    } else {
        EXPECT_EQ(dev.pans, 1);
        EXPECT_EQ(dev.panned.xoffset, 0u);
        EXPECT_EQ(dev.panned.yoffset, 0u);
    }
}

// With yoffset 0, no pan is needed. With line_length 0, the stride falls back to width × 4 = 64 ×
// 4 = 256.
TEST(FramebufferOpen, ZeroOffsetIssuesNoPan) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    FakeDevice dev(64 * 4 * 8);
    dev.var.xres = 64;
    dev.var.yres = 8;
    Framebuffer fb = Framebuffer::open(dev.device());
    EXPECT_EQ(dev.pans, 0);
    EXPECT_EQ(fb.stride, 256u);  // line_length 0: width × 4
}

// An xres of 0 makes open keep the default 1280×720, not take 0×720, but the reported line_length
// of 5376 is still used as the stride.
TEST(FramebufferOpen, ZeroResolutionKeepsDefaultButTakesLineLength) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    ScopedEnv model("TRIMUI_DEVICE", nullptr);
    FakeDevice dev(1280 * 720 * 4 + 4096 * 8);
    dev.var.xres = 0;
    dev.var.yres = 720;
    dev.fix.line_length = 5376;
    Framebuffer fb = Framebuffer::open(dev.device());
    EXPECT_EQ(fb.width, 1280u);
    EXPECT_EQ(fb.height, 720u);
    EXPECT_EQ(fb.stride, 5376u);
}

// With smem_len 0 the mapping fails and the descriptor is closed. The reported 800×600 is kept,
// but the stride is 800 × 4 = 3200, not the reported 4096.
TEST(FramebufferOpen, FailedMappingKeepsDeviceSizeWithoutDevice) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    FakeDevice dev(4096);
    dev.var.xres = 800;
    dev.var.yres = 600;
    dev.fix.line_length = 4096;
    dev.fix.smem_len = 0;  // nothing to map
    Framebuffer fb = Framebuffer::open(dev.device());
    EXPECT_EQ(fb.width, 800u);
    EXPECT_EQ(fb.height, 600u);
    EXPECT_EQ(fb.stride, 3200u);
    EXPECT_EQ(fb.mapping, nullptr);
    EXPECT_EQ(fb.fd, -1);
    EXPECT_EQ(fb.pixels.size(), 800u * 600u);
}

// A device reporting a size whose back buffer cannot be addressed must stop the program rather
// than get a buffer whose pixel count wrapped around (on 32-bit ARM 0xFFFFFFFF² wraps to 1).
TEST(FramebufferOpenDeathTest, SizeBeyondTheAddressRangeEndsTheProgram) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    FakeDevice dev(4096);
    dev.var.xres = 0xFFFFFFFFu;
    dev.var.yres = 0xFFFFFFFFu;
    dev.fix.smem_len = 0;  // nothing to map: the back buffer alone is at stake
    // EXPECT_DEATH runs open in a child process and requires its death message to contain this
    // text.
    EXPECT_DEATH((void)Framebuffer::open(dev.device()), "does not fit in memory");
}

// Here the stride equals width × 4, and each of the 12 words in the mapping holds its own pixel
// index.
TEST(FramebufferPresent, OneCopyWhenRowsArePacked) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    FakeDevice dev(4 * 4 * 3);
    dev.var.xres = 4;
    dev.var.yres = 3;
    Framebuffer fb = Framebuffer::open(dev.device());
    for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = 0x80000000u + static_cast<uint32_t>(i);
    fb.present();
    const std::string mem(reinterpret_cast<const char*>(fb.mapping), fb.mapping_len);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(word_at(mem, i * 4), 0x80000000u + i);
    // present only copies; it does not clear the back buffer.
    EXPECT_EQ(fb.pixels[5], 0x80000005u);  // the back buffer is left as it was
}

TEST(FramebufferPresent, RowsAtStrideLeavePaddingAlone) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    FakeDevice dev(24 * 3);
    dev.var.xres = 4;
    dev.var.yres = 3;
    // Row r's pixels start at byte r × 24, so pixel (x, r) is at r × 24 + x × 4.
    dev.fix.line_length = 24;  // 16 bytes of pixels, 8 of padding per row
    Framebuffer fb = Framebuffer::open(dev.device());
    for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = 0xFF000000u + static_cast<uint32_t>(i);
    fb.present();
    const std::string mem(reinterpret_cast<const char*>(fb.mapping), fb.mapping_len);
    for (size_t r = 0; r < 3; ++r) {
        for (size_t x = 0; x < 4; ++x) EXPECT_EQ(word_at(mem, r * 24 + x * 4), 0xFF000000u + r * 4 + x);
        EXPECT_EQ(mem.substr(r * 24 + 16, 8), std::string(8, '\xAB'));
    }
}

// The cases are: a mapping 6 bytes short of the 48 packed bytes, one 24-byte row plus 10 bytes,
// and exactly two of the three rows. present must fill only what fits and still write the first
// word.
TEST(FramebufferPresent, NeverWritesPastTheMapping) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    struct Case {
        uint32_t line_length;
        uint32_t smem_len;
    } cases[] = {{0, 4 * 4 * 3 - 6}, {24, 24 + 10}, {24, 24 * 2}};
    for (const auto& c : cases) {
        // The file is larger than the mapping; bytes past smem_len must keep their fill.
        FakeDevice dev(256);
        dev.var.xres = 4;
        dev.var.yres = 3;
        dev.fix.line_length = c.line_length;
        dev.fix.smem_len = c.smem_len;
        Framebuffer fb = Framebuffer::open(dev.device());
        ASSERT_NE(fb.mapping, nullptr);
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0x11223344u);
        fb.present();
        const std::string mem = dev.memory();
        EXPECT_EQ(mem.substr(c.smem_len), std::string(256 - c.smem_len, '\xAB')) << c.line_length;
        EXPECT_EQ(word_at(mem, 0), 0x11223344u);
    }
}

// close zeroes all of smem_len, including the 100 bytes beyond the pixel rows, and not just the
// visible area.
TEST(FramebufferClose, ZeroFillsTheDeviceMemory) {
    ScopedEnv sim("TRIMUI_SIMULATOR", nullptr);
    FakeDevice dev(8 * 4 * 2 + 100);
    dev.var.xres = 8;
    dev.var.yres = 2;
    Framebuffer fb = Framebuffer::open(dev.device());
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xFFFFFFFFu);
    fb.present();
    Framebuffer::close(std::move(fb));
    EXPECT_EQ(dev.memory(), std::string(8 * 4 * 2 + 100, '\0'));
}

}  // namespace
}  // namespace zr
