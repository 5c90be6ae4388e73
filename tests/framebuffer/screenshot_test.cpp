/*
 * Checks save_screenshot by writing a generated Framebuffer as PNG and WebP, decoding each file
 * back with libpng or libwebp, and comparing every pixel with the back buffer's 0xAARRGGBB words.
 * decode_png and decode_webp both return RGBA bytes in a Decoded, and expect_back_buffer repacks
 * them for the comparison. Refused names, a missing directory and failing writes must each return
 * a failed Status with the OS error text, leaving any existing file unchanged. path_extension is
 * checked against its own table of paths.
 */
#include "framebuffer/screenshot.h"

#include <png.h>
#include <unistd.h>
#include <webp/decode.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.h"
#include "common/text.h"
#include "support/test_support.h"

namespace zr {
namespace {

using test::TempDir;

// Pixels are stored row by row, with four RGBA bytes per pixel, so rgba holds width × height × 4
// bytes.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

std::optional<Decoded> decode_png(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The simplified libpng API needs a zeroed png_image with its version set; an unreadable file
    // gives nullopt.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    // The format is set before PNG_IMAGE_SIZE so the buffer holds four bytes a pixel; 37 × 23
    // gives 3404 bytes.
    Decoded d{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    // A row stride of 0 means rows are packed back to back.
    if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) return std::nullopt;
    return d;
}

std::optional<Decoded> decode_webp(const std::string& path) {
    const std::optional<std::string> data = read_file(path);
    if (!data) return std::nullopt;
    int w = 0, h = 0;
    // libwebp owns the returned buffer, so it is copied into the vector and then released with
    // WebPFree.
    uint8_t* px = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(data->data()), data->size(), &w, &h);
    if (px == nullptr) return std::nullopt;
    Decoded d{static_cast<uint32_t>(w), static_cast<uint32_t>(h), std::vector<uint8_t>(px, px + size_t(w) * h * 4)};
    WebPFree(px);
    return d;
}

// A small scene with the pixels that are easy to get wrong: the background, translucent and fully
// transparent pixels (whose colour a lossless encoder may otherwise rewrite) and noise.
Framebuffer scene() {
    // 37 × 23 is 851 pixels, so the noise at indices 200 to 399 fits, and the odd width keeps rows
    // from being multiples of four.
    Framebuffer fb = Framebuffer::in_memory(37, 23);
    // A fixed seed gives the same noise on every run.
    std::mt19937 rng(3);
    for (size_t i = 200; i < 400; ++i) fb.pixels[i] = rng();
    fb.pixels[1] = 0x80FF0000;
    fb.pixels[2] = 0x00123456;
    fb.pixels[3] = 0x00000000;
    return fb;
}

void expect_back_buffer(const Framebuffer& fb, const std::optional<Decoded>& img) {
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, fb.width);
    ASSERT_EQ(img->height, fb.height);
    for (size_t i = 0; i < fb.pixels.size(); ++i) {
        const uint32_t p = fb.pixels[i];
        const uint8_t* q = img->rgba.data() + i * 4;
        // Bytes R, G, B, A become A<<24 | R<<16 | G<<8 | B; for example 255, 0, 0, 128 gives
        // 0x80FF0000.
        const uint32_t back = uint32_t{q[3]} << 24 | uint32_t{q[0]} << 16 | uint32_t{q[1]} << 8 | q[2];
        ASSERT_EQ(back, p) << "pixel " << i;
    }
}

TEST(SaveScreenshot, PngHoldsTheBackBufferExactly) {
    TempDir dir;
    const Framebuffer fb = scene();
    // Extensions are matched regardless of case, and .apng is written as PNG too.
    for (const char* name : {"shot.png", "SHOT.PNG", "anim.apng"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(save_screenshot(fb, path)) << name;
        const std::string bytes = read_file(path).value();
        // The 8-byte signature and the IHDR length, type, width and height put bit depth at byte
        // 24 and colour type at 25.
        ASSERT_EQ(bytes.compare(1, 3, "PNG"), 0);
        EXPECT_EQ(bytes[24], 8);  // bit depth
        EXPECT_EQ(bytes[25], 6);  // colour type RGBA
        expect_back_buffer(fb, decode_png(path));
    }
    const std::optional<Decoded> img = decode_png(dir.file("shot.png"));
    // Pixel 0 is never set by scene, so these bytes pin the buffer's starting colour and pixel 1's
    // translucent red.
    EXPECT_EQ(std::vector<uint8_t>(img->rgba.begin(), img->rgba.begin() + 8),
              (std::vector<uint8_t>{15, 15, 15, 255, 255, 0, 0, 128}));
}

TEST(SaveScreenshot, WebPIsLosslessAndKeepsTransparentColours) {
    TempDir dir;
    const Framebuffer fb = scene();
    for (const char* name : {"shot.webp", "shot.WebP"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(save_screenshot(fb, path)) << name;
        const std::string bytes = read_file(path).value();
        // The 12-byte RIFF/WEBP header is followed by the first chunk's tag.
        EXPECT_EQ(bytes.substr(12, 4), "VP8L");  // the lossless bitstream
        expect_back_buffer(fb, decode_webp(path));
    }
}

TEST(SaveScreenshot, RefusedExtensionsLeaveAnExistingFileAlone) {
    TempDir dir;
    const Framebuffer fb = scene();
    // Names with no extension, a leading-dot name, an empty extension and a later suffix are all
    // refused.
    for (const char* name : {"shot.jpg", "shot.JPEG", "shot.jfif", "shot.xyz", "shot", ".png", "shot.", "shot.png.bak"}) {
        const std::string path = dir.write(name, "keep me");
        const Status s = save_screenshot(fb, path);
        EXPECT_FALSE(s) << name;
        EXPECT_FALSE(s.error().empty()) << name;
        EXPECT_EQ(read_file(path), "keep me") << name;
    }
    // A refused name creates no file.
    EXPECT_FALSE(save_screenshot(fb, dir.file("not-created.xyz")));
    EXPECT_FALSE(path_exists(dir.file("not-created.xyz")));
}

TEST(SaveScreenshot, MissingDirectoryReturnsTheCreationError) {
    TempDir dir;
    const Status s = save_screenshot(scene(), dir.file("missing/shot.png"));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), os_error_text(ENOENT));
}

TEST(SaveScreenshot, WriteFailuresAreReturned) {
    TempDir dir;
    for (const char* name : {"full.png", "full.webp"}) {
        const std::string link = dir.file(name);
        // Writes to /dev/full fail with ENOSPC, and the link gives the path the right extension.
        ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
        const Status s = save_screenshot(scene(), link);
        ASSERT_FALSE(s) << name;
        EXPECT_EQ(s.error(), os_error_text(ENOSPC)) << name;
    }
}

TEST(SaveScreenshot, WritesAFullScreenFrame) {
    TempDir dir;
    Framebuffer fb = Framebuffer::in_memory(1280, 720);
    std::mt19937 rng(11);
    // Most pixels keep their starting value, so a full frame mixes long equal runs with scattered
    // noise.
    for (size_t i = 0; i < fb.pixels.size(); i += 97) fb.pixels[i] = rng();
    ASSERT_TRUE(save_screenshot(fb, dir.file("frame.png")));
    ASSERT_TRUE(save_screenshot(fb, dir.file("frame.webp")));
    expect_back_buffer(fb, decode_png(dir.file("frame.png")));
    expect_back_buffer(fb, decode_webp(dir.file("frame.webp")));
}

TEST(PathExtension, TakesTheTextAfterTheLastFullStopOfTheFinalComponent) {
    // Per the table, a leading full stop starts no extension, a trailing "/" or "/." is skipped,
    // "shot." gives an empty extension rather than none, and a 0xFF byte gives none.
    struct Case {
        const char* path;
        std::optional<std::string_view> ext;
    } cases[] = {
        {"a/b.PNG", "PNG"},
        {"archive.tar.webp", "webp"},
        {"dir.png/file", std::nullopt},
        {"dir/.png", std::nullopt},
        {"dir/..png", "png"},
        {"dir/..", std::nullopt},
        {"..", std::nullopt},
        {"shot.", ""},
        {"out/shot.png/", "png"},
        {"out/shot.png/.", "png"},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"shot.\xff", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(path_extension(c.path), c.ext) << c.path;
}

}  // namespace
}  // namespace zr
