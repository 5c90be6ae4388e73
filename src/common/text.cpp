#include "common/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdlib>

namespace zr {

std::optional<char32_t> decode_utf8(std::string_view text, size_t& pos) {
    const auto c = static_cast<uint8_t>(text[pos]);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    size_t len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    }
    bool ok = len != 0 && pos + len <= text.size();
    for (size_t k = 1; ok && k < len; ++k) {
        const auto cc = static_cast<uint8_t>(text[pos + k]);
        ok = (cc & 0xC0) == 0x80;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return std::nullopt;
    }
    pos += len;
    return cp;
}

bool is_valid_utf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        if (!decode_utf8(text, pos)) return false;
    }
    return true;
}

namespace {

// Length of the malformed sequence at `pos`: the lead byte and the continuation bytes after it that
// could still have begun a valid character. A character cut short is one malformed sequence and
// gets one replacement, as the Unicode standard recommends.
size_t malformed_len(std::string_view text, size_t pos) {
    const auto lead = static_cast<uint8_t>(text[pos]);
    size_t width = 1;
    if (lead >= 0xC2 && lead <= 0xDF) width = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) width = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) width = 4;
    size_t len = 1;
    while (len < width && pos + len < text.size()) {
        const auto c = static_cast<uint8_t>(text[pos + len]);
        uint8_t low = 0x80, high = 0xBF;
        if (len == 1) {
            if (lead == 0xE0) low = 0xA0;
            else if (lead == 0xED) high = 0x9F;
            else if (lead == 0xF0) low = 0x90;
            else if (lead == 0xF4) high = 0x8F;
        }
        if (c < low || c > high) break;
        ++len;
    }
    return len;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        if (decode_utf8(bytes, pos)) {
            out.append(bytes.substr(start, pos - start));
        } else {
            out.append("\xEF\xBF\xBD");
            pos = start + malformed_len(bytes, start);
        }
    }
    return out;
}

std::string one_line_text(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t pos = 0; pos < valid.size();) {
        const size_t start = pos;
        const char32_t c = decode_utf8(valid, pos).value_or(U'\uFFFD');
        if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.append(valid, start, pos - start);
        }
    }
    return out;
}

std::string ascii_fold_lower(std::string_view text) {
    static constexpr std::string_view kKelvin = "\xE2\x84\xAA";  // U+212A KELVIN SIGN
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (text.substr(i, kKelvin.size()) == kKelvin) {
            out.push_back('k');
            i += kKelvin.size() - 1;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;  // e.g. a directory
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return out;
}

bool write_file(const std::string& path, std::string_view data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

namespace {

// The UTF-8 forms of the Unicode White_Space characters outside ASCII.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Byte length of the white-space character at the start (or the end) of `text`, 0 when there is
// none. In well-formed UTF-8 a lead byte never ends another character, so a suffix match is a
// whole character.
size_t space_len(std::string_view text, bool at_end) {
    if (text.empty()) return 0;
    if (is_ascii_space(at_end ? text.back() : text.front())) return 1;
    for (std::string_view w : kWideSpaces) {
        if (at_end ? text.ends_with(w) : text.starts_with(w)) return w.size();
    }
    return 0;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (const size_t n = space_len(text, false)) text.remove_prefix(n);
    while (const size_t n = space_len(text, true)) text.remove_suffix(n);
    return text;
}

std::string_view first_word(std::string_view text) {
    while (const size_t n = space_len(text, false)) text.remove_prefix(n);
    size_t end = 0;
    while (end < text.size() && space_len(text.substr(end), false) == 0) decode_utf8(text, end);
    return text.substr(0, end);
}

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

namespace {

// Flushes the file at `path` to the storage. Any descriptor of the file will do: the kernel writes
// back the file's data, not a descriptor's.
bool sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Flushes the folder holding `path`, so that a rename inside it survives a power cut. Best effort:
// some file systems refuse to sync a folder, and the data itself is already on the storage.
void sync_parent_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool write_file_replacing(const std::string& path, std::string_view bytes) {
    const std::string temp = path + ".tmp";
    if (!write_file(temp, bytes) || !sync_file(temp) || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_parent_folder(path);
    return true;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace zr
