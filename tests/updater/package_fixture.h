// Update packages made by the tests themselves: real ZIP archives written with minizip, with the
// names, modes, compression and flags each test needs, and byte patches for damaged archives.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"

namespace zr::test {

struct ZipEntry {
    ZipEntry(std::string name_, std::string data_, std::optional<uint32_t> mode_ = std::nullopt, bool deflate_ = true,
             bool utf8_ = false)
        : name(std::move(name_)), data(std::move(data_)), mode(mode_), deflate(deflate_), utf8(utf8_) {}

    std::string name;
    std::string data;
    std::optional<uint32_t> mode;  // recorded as made on Unix; none: made on DOS, no Unix bits
    bool deflate = true;
    bool utf8 = false;  // the entry's name is flagged as UTF-8
};

// Writes `entries` into a new archive at `path`, with `comment` as the archive comment (which
// pads a package to an exact size).
inline void write_zip(const std::string& path, const std::vector<ZipEntry>& entries, const std::string& comment = "") {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        info.external_fa = e.mode ? static_cast<uLong>(*e.mode) << 16 : 0;
        const uLong made_by = e.mode ? (3u << 8) | 20u : 20u;
        zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                e.deflate ? Z_DEFLATED : 0, e.deflate ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, made_by, e.utf8 ? 0x800 : 0, 0);
        zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, comment.empty() ? nullptr : comment.c_str());
}

// Replaces every occurrence of `from` in the file at `path` by `to` (of the same length).
inline void patch_file(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = read_file(path).value_or("");
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    (void)write_file(path, bytes);
}

// Sets the compression method recorded for entry `name`, in its local and its central header.
inline void patch_method(const std::string& path, const std::string& name, uint16_t method) {
    std::string bytes = read_file(path).value_or("");
    const auto u16 = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
    struct Header {
        const char* signature;
        size_t method_at, name_len_at, name_at;
    } headers[] = {{"PK\x03\x04", 8, 26, 30}, {"PK\x01\x02", 10, 28, 46}};
    for (const Header& h : headers) {
        for (size_t at = bytes.find(h.signature); at != std::string::npos; at = bytes.find(h.signature, at + 4)) {
            if (at + h.name_at > bytes.size() || bytes.compare(at + h.name_at, u16(at + h.name_len_at), name) != 0) continue;
            bytes[at + h.method_at] = static_cast<char>(method & 0xFF);
            bytes[at + h.method_at + 1] = static_cast<char>(method >> 8);
        }
    }
    (void)write_file(path, bytes);
}

// Bytes that deflate cannot shrink, so that a package reaches a real package's size.
inline std::string incompressible(size_t size) {
    std::string out(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

}  // namespace zr::test
