/*
 * Saves the back buffer as a PNG or lossless WebP file, with the format chosen by the path's
 * extension. save_screenshot converts the 0xAARRGGBB pixels to RGBA bytes and rejects unknown
 * extensions before creating any file. It then hands a BufferedFile to the chosen encoder, whose
 * output callbacks write through it. When encoding fails, an operating-system write error
 * remembered by the file is reported ahead of the encoder's own message. A final flush writes
 * whatever is still buffered.
 */
#include "framebuffer/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "common/text.h"

namespace zr {

namespace {

enum class ImageFormat { Png, WebP };

// A newly created file written through an 8 KiB buffer. The first failed write is remembered and
// ends all later writing; the descriptor is closed on destruction.
class BufferedFile {
public:
    static constexpr size_t kBufferSize = 8 * 1024;

    // Creates or truncates the file with mode 0666 before the umask; a failed open becomes the
    // errno text.
    [[nodiscard]] static Result<BufferedFile> create(const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return make_error(os_error_text(errno));
        return BufferedFile(fd);
    }

    // The source's descriptor becomes -1, so only one object ever closes it.
    BufferedFile(BufferedFile&& o) noexcept
        : fd_(std::exchange(o.fd_, -1)), buffer_(std::move(o.buffer_)), used_(o.used_), errno_(o.errno_) {}
    BufferedFile& operator=(BufferedFile&&) = delete;
    ~BufferedFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Copies into the buffer and flushes it whenever it is full: 10000 bytes into an empty buffer
    // copy 8192, flush, then copy 1808. Once any write has failed, nothing more is taken and every
    // call returns false.
    bool write(const uint8_t* data, size_t len) {
        while (len > 0 && errno_ == 0) {
            if (used_ == buffer_.size() && !flush()) break;
            const size_t n = std::min(len, buffer_.size() - used_);
            std::memcpy(buffer_.data() + used_, data, n);
            used_ += n;
            data += n;
            len -= n;
        }
        return errno_ == 0;
    }

    // Retries after EINTR and after partial writes; a write of zero bytes counts as EIO. The
    // buffer is emptied even on failure, which drops its unwritten bytes, and the remembered error
    // also stops later flushes.
    bool flush() {
        size_t done = 0;
        while (done < used_ && errno_ == 0) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) errno_ = n < 0 ? errno : EIO;
            else done += static_cast<size_t>(n);
        }
        used_ = 0;
        return errno_ == 0;
    }

    // The text of the first write error, or nothing.
    std::optional<std::string> error() const {
        if (errno_ == 0) return std::nullopt;
        return os_error_text(errno_);
    }

private:
    explicit BufferedFile(int fd) : fd_(fd), buffer_(kBufferSize) {}
    int fd_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    int errno_ = 0;
};

// Matched in any case; "apng" goes to the plain PNG encoder.
std::optional<ImageFormat> format_for(std::string_view extension) {
    const std::string ext = ascii_fold_lower(extension);
    if (ext == "png" || ext == "apng") return ImageFormat::Png;
    if (ext == "webp") return ImageFormat::WebP;
    return std::nullopt;
}

// The back buffer as RGBA8 bytes, each 0xAARRGGBB pixel as R, G, B, A.
std::vector<uint8_t> to_rgba(const Framebuffer& fb) {
    std::vector<uint8_t> rgba(fb.pixels.size() * 4);
    uint8_t* out = rgba.data();
    // For example, 0xFF102030 becomes the bytes 0x10, 0x20, 0x30, 0xFF.
    for (uint32_t p : fb.pixels) {
        *out++ = static_cast<uint8_t>(p >> 16);
        *out++ = static_cast<uint8_t>(p >> 8);
        *out++ = static_cast<uint8_t>(p);
        *out++ = static_cast<uint8_t>(p >> 24);
    }
    return rgba;
}

// libpng reports errors through a callback that must not return; it jumps back into write_png
// with the message kept here. No object with a destructor lives in the frames it jumps over.
struct PngSink {
    BufferedFile* file;
    std::string error;
};

// Keeps libpng's message and jumps to the setjmp in write_png, which destroys the structures and
// reports the error.
void on_png_error(png_structp png, png_const_charp message) {
    static_cast<PngSink*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t len) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // A refused write becomes a libpng error, which leaves through the jump; write_png then
    // reports the file's own error text instead of this message.
    if (!sink->file->write(data, len)) png_error(png, "write failed");
}

void on_png_flush(png_structp) {}

Status write_png(BufferedFile& file, std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    PngSink sink{&file, {}};
    std::vector<png_bytep> rows(height);
    // Row r starts r*width*4 bytes in, so for width 1280, row 2 starts at byte 10240.
    for (uint32_t r = 0; r < height; ++r) rows[r] = rgba.data() + static_cast<size_t>(r) * width * 4;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (png == nullptr) return make_error("out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return make_error("out of memory");
    }
    // A nonzero return means on_png_error jumped here. A failed file write takes priority over
    // libpng's message, which in that case would only say that the write failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (auto os = file.error()) return make_error(*os);
        return make_error("PNG encoding failed: " + sink.error);
    }
    png_set_write_fn(png, &sink, on_png_write, on_png_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    // On success the last bytes can still sit in the file's buffer; save_screenshot flushes them.
    png_destroy_write_struct(&png, &info);
    return {};
}

// Frees the picture's buffers on every return from write_webp, including after a failed import or
// encode.
struct WebPPictureGuard {
    WebPPicture picture;
    WebPPictureGuard() { WebPPictureInit(&picture); }
    ~WebPPictureGuard() { WebPPictureFree(&picture); }
    WebPPictureGuard(const WebPPictureGuard&) = delete;
    WebPPictureGuard& operator=(const WebPPictureGuard&) = delete;
};

int on_webp_write(const uint8_t* data, size_t len, const WebPPicture* picture) {
    return static_cast<BufferedFile*>(picture->custom_ptr)->write(data, len) ? 1 : 0;
}

Status write_webp(BufferedFile& file, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return make_error("WebP encoder version mismatch");
    config.lossless = 1;
    // Without `exact` the encoder is free to change the colour of fully transparent pixels; a
    // screenshot must hold the back buffer's bytes as they are.
    config.exact = 1;

    WebPPictureGuard guard;
    WebPPicture& pic = guard.picture;
    // The import below fills the picture's ARGB storage, which lossless encoding works from.
    pic.use_argb = 1;
    pic.width = static_cast<int>(width);
    pic.height = static_cast<int>(height);
    if (!WebPPictureImportRGBA(&pic, rgba.data(), static_cast<int>(width * 4))) {
        return make_error("WebP encoding failed: the image could not be imported");
    }
    pic.writer = on_webp_write;
    pic.custom_ptr = &file;
    if (WebPEncode(&config, &pic)) return {};
    // A file write error explains the failure better than the encoder's code, so it is reported
    // first.
    if (auto os = file.error()) return make_error(*os);
    return make_error("WebP encoding failed: error code " + std::to_string(static_cast<int>(pic.error_code)));
}

}  // namespace

// Examples: "shots/a.PNG" gives "PNG"; "a.png/" and "a.png/." give "png"; ".bashrc", "x/.." and a
// name without a dot give nothing. A name ending in a dot, such as "a.", gives an empty extension,
// which save_screenshot then rejects as unsupported.
std::optional<std::string_view> path_extension(std::string_view path) {
    // The final component, skipping trailing separators and "." components as path parsing does.
    std::string_view name;
    while (!path.empty()) {
        const size_t slash = path.find_last_of('/');
        name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        if (!name.empty() && name != ".") break;
        name = {};
    }
    if (name.empty() || name == "..") return std::nullopt;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view ext = name.substr(dot + 1);
    if (!is_valid_utf8(ext)) return std::nullopt;
    return ext;
}

Status save_screenshot(const Framebuffer& fb, const std::string& path) {
    std::vector<uint8_t> rgba = to_rgba(fb);
    const auto width = static_cast<uint32_t>(fb.width);
    const auto height = static_cast<uint32_t>(fb.height);

    const std::optional<std::string_view> ext = path_extension(path);
    if (!ext) return make_error("the image format could not be determined: the file name has no extension");
    const std::optional<ImageFormat> format = format_for(*ext);
    if (!format) {
        const std::string lower = ascii_fold_lower(*ext);
        // JPEG names get their own message because that format has no alpha channel; every other
        // unknown extension gets the generic message.
        if (lower == "jpg" || lower == "jpeg" || lower == "jfif") {
            return make_error("JPEG cannot hold the screenshot's alpha channel; use .png or .webp");
        }
        return make_error("the file extension \"" + std::string(*ext) + "\" is not a supported image format");
    }

    // The file is created only once the format is known, so a rejected name leaves nothing on
    // disk.
    Result<BufferedFile> file = BufferedFile::create(path);
    if (!file) return make_error(file.error());
    Status encoded = *format == ImageFormat::Png ? write_png(*file, rgba, width, height)
                                                 : write_webp(*file, rgba, width, height);
    if (!encoded) return encoded;
    // Writes the bytes the encoder left buffered. A flush returns false only after recording an
    // error, so the error text is always there to read.
    if (!file->flush()) return make_error(*file->error());
    return {};
}

}  // namespace zr
