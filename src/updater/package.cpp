#include "updater/package.h"

#include <fcntl.h>
#include <unzip.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "common/log.h"
#include "common/text.h"

namespace zr {

namespace {

constexpr size_t kCopyBufferSize = 8192;
// Unix is the "made by" system whose external attributes carry a file mode in their upper half.
constexpr unsigned kMadeByUnix = 3;

// Code page 437 from 0x80 up, the characters that old ZIP tools meant by those bytes.
constexpr std::array<char32_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// An owned descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor; the OS error number of a failed close, or 0.
    int close() {
        const int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int fd_;
};

struct ArchiveCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// The archive reader's text for a minizip status.
std::string zip_error_text(int code, std::string_view detail) {
    switch (code) {
        case UNZ_ERRNO:
            return os_error_text(errno != 0 ? errno : EIO);
        case UNZ_CRCERROR:
            return "Invalid checksum";
        case Z_DATA_ERROR:
            return "invalid Zip archive: corrupt deflate stream";
        default:
            return "invalid Zip archive: " + std::string(detail);
    }
}

std::string mkdir_error_text(int err) { return "Lỗi tạo thư mục: " + os_error_text(err); }

std::string create_error_text(const std::string& target, int err) {
    return "Lỗi tạo tệp " + target + ": " + os_error_text(err);
}

std::string copy_error_text(const std::string& target, std::string_view error) {
    return "Lỗi giải nén tệp " + target + ": " + std::string(error);
}

// One entry of the archive, opened for reading; the reader's current entry is closed with it.
struct Entry {
    std::string name;
    std::optional<uint32_t> mode;
    // What the central directory records for the entry's data.
    uint64_t size = 0;
    uint32_t crc = 0;
};

class OpenEntry {
public:
    explicit OpenEntry(void* zip) : zip_(zip) {}
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;
    ~OpenEntry() {
        if (zip_ != nullptr) (void)unzCloseCurrentFile(zip_);
    }
    // Closes the entry after its data has been read; the reader then checks the CRC-32.
    int close() { return unzCloseCurrentFile(std::exchange(zip_, nullptr)); }

private:
    void* zip_;
};

// Reads the current entry's header and opens its data; on failure the reader's error text.
[[nodiscard]] Result<Entry> open_entry(void* zip) {
    unz_file_info64 info{};
    int rc = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (rc != UNZ_OK) return make_error(zip_error_text(rc, "Invalid central directory header"));
    std::vector<char> raw(info.size_filename + 1);
    rc = unzGetCurrentFileInfo64(zip, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0);
    if (rc != UNZ_OK) return make_error(zip_error_text(rc, "Invalid central directory header"));
    if ((info.flag & 1) != 0) return make_error("unsupported Zip archive: Password required to decrypt file");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return make_error("unsupported Zip archive: Compression method not supported");
    rc = unzOpenCurrentFile(zip);
    if (rc != UNZ_OK) return make_error(zip_error_text(rc, "Invalid local file header"));

    Entry entry;
    const bool utf8 = (info.flag & 0x800) != 0;
    entry.name = decode_entry_name(std::string_view(raw.data(), info.size_filename), utf8);
    const auto recorded = static_cast<uint32_t>(info.external_fa >> 16);
    if ((info.version >> 8) == kMadeByUnix && recorded != 0) entry.mode = recorded;
    entry.size = info.uncompressed_size;
    entry.crc = static_cast<uint32_t>(info.crc);
    return entry;
}

// Creates `path` and its missing parents (0777 before the umask). The app folder itself is the
// program's own trusted path, so links on the way to it are followed.
int make_dirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) return 0;
    }
}

[[nodiscard]] Result<Fd> open_root(const std::string& app_dir) {
    Fd root(::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid() && errno == ENOENT) {
        if (const int err = make_dirs(app_dir); err != 0) return make_error(mkdir_error_text(err));
        root = Fd(::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!root.valid()) return make_error(mkdir_error_text(errno));
    return root;
}

// Why an existing `name` in `dir` cannot be entered as a folder: a link is refused as too many
// levels of links, anything else exists already.
int not_a_folder(int dir, const std::string& name) {
    struct stat64 st{};
    return ::fstatat64(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : EEXIST;
}

// Opens the folder `rel` under `root`, creating the missing ones (0777 before the umask). A folder
// on the way that is a symbolic link is refused rather than followed, so that a link left in the
// app folder cannot carry the package's files elsewhere.
[[nodiscard]] Result<Fd> open_folder(int root, std::string_view rel) {
    Fd dir(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return make_error(mkdir_error_text(errno));
    while (!rel.empty()) {
        const size_t slash = rel.find('/');
        const std::string part(rel.substr(0, slash));
        rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
        const bool existed = ::mkdirat(dir.get(), part.c_str(), 0777) != 0;
        if (existed && errno != EEXIST) return make_error(mkdir_error_text(errno));
        Fd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return make_error(mkdir_error_text(existed && errno == ENOTDIR ? not_a_folder(dir.get(), part) : errno));
        dir = std::move(next);
    }
    return dir;
}

[[nodiscard]] Result<void> write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return make_error(os_error_text(errno));
        data += n;
        len -= static_cast<size_t>(n);
    }
    return {};
}

// Whether a failed read of the reader only means that the entry's data ended before its recorded
// size: the compressed data ran out before the deflate stream's end (inflate can make no progress),
// or the package file itself ended (a short read that set no error number `err`).
bool data_ran_out(int code, int err) { return code == Z_BUF_ERROR || (code == UNZ_ERRNO && err == 0); }

// Streams the open entry's data into `out`; the error is the failed read's or write's text. The
// reader compares the CRC-32 only once the whole recorded size has been read, so data that ends
// early (a damaged deflate stream that stops cleanly, data cut short) would pass it; what is
// written is therefore counted and summed here and must match the recorded size and CRC-32. That
// also catches bytes lost when an interrupted read is retried.
[[nodiscard]] Status copy_entry(void* zip, OpenEntry& entry, const Entry& recorded, int out) {
    std::array<char, kCopyBufferSize> buffer;
    uint64_t written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    while (true) {
        errno = 0;
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && data_ran_out(n, errno)) break;
        if (n < 0) return make_error(zip_error_text(n, "corrupt entry data"));
        if (n == 0) break;
        if (Status w = write_all(out, buffer.data(), static_cast<size_t>(n)); !w) return w;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
        written += static_cast<uint64_t>(n);
    }
    if (written != recorded.size || static_cast<uint32_t>(crc) != recorded.crc) return make_error("Invalid checksum");
    if (const int rc = entry.close(); rc != UNZ_OK) return make_error(zip_error_text(rc, "corrupt entry data"));
    return {};
}

// Removes the temporary sibling unless it has been renamed into place.
struct TempFileGuard {
    int dir;
    std::string name;
    bool armed = true;
    ~TempFileGuard() {
        if (armed) ::unlinkat(dir, name.c_str(), 0);
    }
};

// Writes a file entry to a hidden sibling of its target and renames it over the target once it
// is complete. The rename replaces what was there (a link included) by a new file.
[[nodiscard]] Status write_file_entry(void* zip, OpenEntry& open, const Entry& entry, int root, std::string_view rel,
                                      const std::string& target) {
    if (rel.empty()) return make_error(create_error_text(target, EISDIR));
    const size_t slash = rel.rfind('/');
    const std::string name(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
    Result<Fd> dir = open_folder(root, slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash));
    if (!dir) return make_error(dir.error());

    TempFileGuard temp{dir->get(), "." + name + ".tmp"};
    ::unlinkat(temp.dir, temp.name.c_str(), 0);
    Fd out(::openat(temp.dir, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid()) return make_error(create_error_text(target, errno));
    if (Status copied = copy_entry(zip, open, entry, out.get()); !copied) return make_error(copy_error_text(target, copied.error()));
    if (const std::optional<uint32_t> mode = unpacked_file_mode(target, entry.mode)) (void)::fchmod(out.get(), *mode);
    (void)::fsync(out.get());
    if (const int err = out.close(); err != 0) return make_error(copy_error_text(target, os_error_text(err)));
    if (::renameat(temp.dir, temp.name.c_str(), temp.dir, name.c_str()) != 0)
        return make_error(create_error_text(target, errno));
    temp.armed = false;
    return {};
}

// Unpacks the current entry (number `index`).
[[nodiscard]] Status extract_entry(void* zip, uint64_t index, int root, const std::string& app_dir) {
    Result<Entry> entry = open_entry(zip);
    if (!entry) return make_error("Lỗi đọc mục " + std::to_string(index) + ": " + entry.error());
    OpenEntry open(zip);
    const std::optional<std::string> rel = enclosed_path(entry->name);
    if (!rel) return {};
    const std::string target = rel->empty() ? app_dir : app_dir + (app_dir.ends_with('/') ? "" : "/") + *rel;
    if (entry->name.ends_with('/')) {
        Result<Fd> dir = open_folder(root, *rel);
        return dir ? Status() : make_error(dir.error());
    }
    return write_file_entry(zip, open, *entry, root, *rel, target);
}

}  // namespace

std::string decode_entry_name(std::string_view raw, bool utf8_flag) {
    if (utf8_flag) return lossy_utf8(raw);
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        append_utf8(out, byte < 0x80 ? char32_t{byte} : kCp437High[byte - 0x80]);
    }
    return out;
}

std::optional<std::string> enclosed_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos || name.starts_with('/')) return std::nullopt;
    std::vector<std::string_view> parts;
    while (true) {
        const size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    std::string path;
    for (const std::string_view part : parts) {
        if (!path.empty()) path.push_back('/');
        path.append(part);
    }
    return path;
}

std::optional<uint32_t> unpacked_file_mode(std::string_view target, std::optional<uint32_t> recorded) {
    if (recorded) return *recorded & 0777;
    const std::string_view file = target.substr(target.rfind('/') + 1);
    const size_t dot = file.rfind('.');
    const bool shell_script = dot != std::string_view::npos && dot != 0 && file.substr(dot + 1) == "sh";
    if (target.find("/bin/") != std::string_view::npos || shell_script) return 0755;
    return std::nullopt;
}

Status extract_package(const std::string& package, const std::string& app_dir) {
    {
        Fd probe(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
        if (!probe.valid()) return make_error("Không thể mở file zip: " + os_error_text(errno));
    }
    Archive zip(unzOpen64(package.c_str()));
    if (!zip) return make_error("File zip không hợp lệ: invalid Zip archive: Could not find central directory end");
    unz_global_info64 global{};
    if (const int rc = unzGetGlobalInfo64(zip.get(), &global); rc != UNZ_OK)
        return make_error("File zip không hợp lệ: " + zip_error_text(rc, "Invalid central directory end"));

    std::optional<Fd> root;
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        if (i > 0) {
            if (const int rc = unzGoToNextFile(zip.get()); rc != UNZ_OK)
                return make_error("Lỗi đọc mục " + std::to_string(i) + ": " +
                                  zip_error_text(rc, "central directory holds fewer entries than announced"));
        }
        if (!root) {
            Result<Fd> opened = open_root(app_dir);
            if (!opened) return make_error(opened.error());
            root = std::move(opened).value();
        }
        if (Status s = extract_entry(zip.get(), i, root->get(), app_dir); !s) return s;
    }
    return {};
}

}  // namespace zr
