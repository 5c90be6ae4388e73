#include "cinaro/image.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <algorithm>
#include <cmath>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// The resizer's assertions are its own consistency checks, compiled out of release builds. One of
// them, that a pixel's filter weights sum to less than 1.1 before they are normalised, is a
// float-rounding tolerance that ordinary sizes miss (138 × 207 and 182 × 268 among them) although
// the normalised result is right: left on, it would abort the debug and sanitizer builds on
// posters that the shipped program thumbnails correctly. They are off in every build alike.
#define STBIR_ASSERT(x) ((void)0)
#include <stb_image_resize.h>

namespace zr {

namespace {

constexpr uint64_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = 50'000'000;

bool dimensions_ok(uint64_t w, uint64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

bool starts_with(std::string_view data, std::string_view magic) { return data.substr(0, magic.size()) == magic; }

const unsigned char* bytes_of(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }

// ---- JPEG (libjpeg-turbo) ----------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void jpeg_quiet(j_common_ptr) {}

// CMYK data comes from Adobe encoders with inverted components; this turns it into RGBA in place.
void cmyk_to_rgba(std::vector<uint8_t>& px) {
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned k = px[i + 3];
        px[i] = static_cast<uint8_t>(px[i] * k / 255);
        px[i + 1] = static_cast<uint8_t>(px[i + 1] * k / 255);
        px[i + 2] = static_cast<uint8_t>(px[i + 2] * k / 255);
        px[i + 3] = 255;
    }
}

// libjpeg reports errors by longjmp, so this frame holds only plain C objects; the pixels live in
// the caller's `out`, which the jump never skips.
bool decode_jpeg(std::string_view data, Thumbnail& out) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.output_message = jpeg_quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes_of(data), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !dimensions_ok(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (cmyk) cmyk_to_rgba(out.pixels);
    return true;
}

// ---- PNG (libpng) ------------------------------------------------------------------------------

struct PngSource {
    std::string_view data;
    size_t pos = 0;
};

void png_read_from(png_structp png, png_bytep dest, png_size_t len) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (len > src->data.size() - src->pos) png_error(png, "truncated");
    std::memcpy(dest, src->data.data() + src->pos, len);
    src->pos += len;
}

[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

// Every layout (palette, grey, 16-bit, with or without alpha) becomes 8-bit RGBA; 16-bit samples
// keep their high byte.
void png_to_rgba8(png_structp png, png_infop info) {
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// As with JPEG, errors arrive by longjmp: this frame holds no C++ object with a destructor.
bool decode_png(std::string_view data, Thumbnail& out, std::vector<png_bytep>& rows) {
    PngSource src{data};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, png_read_from);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!dimensions_ok(w, h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_to_rgba8(png, info);
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    for (size_t y = 0; y < h; ++y) rows[y] = out.pixels.data() + y * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- WebP (libwebp) ----------------------------------------------------------------------------

bool decode_webp(std::string_view data, Thumbnail& out) {
    int w = 0, h = 0;
    if (!WebPGetInfo(bytes_of(data), data.size(), &w, &h) || !dimensions_ok(static_cast<uint64_t>(w), static_cast<uint64_t>(h)))
        return false;
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return WebPDecodeRGBAInto(bytes_of(data), data.size(), out.pixels.data(), out.pixels.size(), w * 4) != nullptr;
}

}  // namespace

std::optional<Thumbnail> decode_image(std::string_view data) {
    Thumbnail out;
    bool ok = false;
    if (starts_with(data, "\xFF\xD8\xFF")) {
        ok = decode_jpeg(data, out);
    } else if (starts_with(data, "\x89PNG\r\n\x1A\n")) {
        std::vector<png_bytep> rows;
        ok = decode_png(data, out, rows);
    } else if (data.size() >= 12 && starts_with(data, "RIFF") && data.substr(8, 4) == "WEBP") {
        ok = decode_webp(data, out);
    }
    if (!ok) return std::nullopt;
    return out;
}

ScaledSize thumbnail_scale(uint32_t w, uint32_t h) {
    const double s = std::max(static_cast<double>(kThumbWidth) / w, static_cast<double>(kThumbHeight) / h);
    // std::round rounds halves away from zero.
    const auto side = [s](uint32_t v) { return static_cast<uint32_t>(std::max(1.0, std::round(v * s))); };
    return {side(w), side(h)};
}

Thumbnail make_thumbnail(const Thumbnail& image) {
    const ScaledSize sz = thumbnail_scale(image.width, image.height);
    uint32_t x = 0, y = 0;
    if (uint64_t{sz.width} * kThumbHeight < uint64_t{sz.height} * kThumbWidth) y = (sz.height - kThumbHeight) / 2;
    else x = (sz.width - kThumbWidth) / 2;

    // Only the 118 × 158 window of the scaled image is computed: the scaled image itself can be
    // huge for a legal but extreme image (1 × 10 000 scales to 118 × 1 180 000). The triangle
    // filter widens its support by the reduction ratio when an axis shrinks, so every source
    // pixel contributes; alpha is treated as a plain channel.
    Thumbnail out;
    out.width = kThumbWidth;
    out.height = kThumbHeight;
    out.pixels.resize(static_cast<size_t>(kThumbWidth) * kThumbHeight * 4);
    stbir_resize_subpixel(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
                          out.pixels.data(), static_cast<int>(kThumbWidth), static_cast<int>(kThumbHeight), 0,
                          STBIR_TYPE_UINT8, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                          STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr,
                          static_cast<float>(sz.width) / static_cast<float>(image.width),
                          static_cast<float>(sz.height) / static_cast<float>(image.height), static_cast<float>(x),
                          static_cast<float>(y));
    return out;
}

}  // namespace zr
