// Update packages made by the tests themselves: real ZIP archives written with minizip, with the
// names, modes, compression and flags each test needs, and byte patches for damaged archives.
#pragma once

#include <zip.h>
#include <zlib.h>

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
    // When set, `data` goes into the archive as it is (a raw deflate stream when `deflate`) and the
    // archive records this uncompressed size and CRC-32 for it, matching the data or not.
    struct Recorded {
        uint64_t size;
        uint32_t crc;
    };
    std::optional<Recorded> recorded;
};

// An entry whose stored bytes and recorded size and CRC-32 are all the test's choice.
inline ZipEntry raw_entry(std::string name, std::string stored, bool deflate, uint64_t size, uint32_t crc) {
    ZipEntry e(std::move(name), std::move(stored), std::nullopt, deflate);
    e.recorded = ZipEntry::Recorded{size, crc};
    return e;
}

// Writes `entries` into a new archive at `path`, with `comment` as the archive comment (which
// pads a package to an exact size).
inline void write_zip(const std::string& path, const std::vector<ZipEntry>& entries, const std::string& comment = "") {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        info.external_fa = e.mode ? static_cast<uLong>(*e.mode) << 16 : 0;
        const uLong made_by = e.mode ? (3u << 8) | 20u : 20u;
        const int raw = e.recorded ? 1 : 0;
        zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                e.deflate ? Z_DEFLATED : 0, e.deflate ? Z_DEFAULT_COMPRESSION : 0, raw, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, made_by, e.utf8 ? 0x800 : 0, 0);
        zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        if (e.recorded) {
            zipCloseFileInZipRaw64(zip, e.recorded->size, e.recorded->crc);
        } else {
            zipCloseFileInZip(zip);
        }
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

// Sets a little-endian field of `width` bytes in the headers of entry `name`: at `local_at` in its
// local header and at `central_at` in its central one.
inline void patch_header_field(const std::string& path, const std::string& name, size_t local_at, size_t central_at,
                               uint32_t value, size_t width) {
    std::string bytes = read_file(path).value_or("");
    const auto u16 = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
    struct Header {
        const char* signature;
        size_t field_at, name_len_at, name_at;
    } headers[] = {{"PK\x03\x04", local_at, 26, 30}, {"PK\x01\x02", central_at, 28, 46}};
    for (const Header& h : headers) {
        for (size_t at = bytes.find(h.signature); at != std::string::npos; at = bytes.find(h.signature, at + 4)) {
            if (at + h.name_at > bytes.size() || bytes.compare(at + h.name_at, u16(at + h.name_len_at), name) != 0) continue;
            for (size_t i = 0; i < width; ++i) bytes[at + h.field_at + i] = static_cast<char>(value >> (8 * i));
        }
    }
    (void)write_file(path, bytes);
}

// Sets the compression method recorded for entry `name`, in its local and its central header.
inline void patch_method(const std::string& path, const std::string& name, uint16_t method) {
    patch_header_field(path, name, 8, 10, method, 2);
}

// Sets both sizes recorded for entry `name` (compressed and uncompressed), in both its headers.
inline void patch_sizes(const std::string& path, const std::string& name, uint32_t size) {
    patch_header_field(path, name, 18, 20, size, 4);
    patch_header_field(path, name, 22, 24, size, 4);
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

// Bytes like a program's: runs of text between runs of noise, so that deflate cuts them into many
// blocks of different kinds.
inline std::string program_like(size_t size) {
    const std::string noise = incompressible(size);
    std::string out;
    for (size_t line = 0; out.size() < size; ++line) {
        if (line % 64 < 32) {
            out += "section " + std::to_string(line) + ": load, store, branch\n";
        } else {
            out.append(noise, out.size(), 40);
        }
    }
    out.resize(size);
    return out;
}

inline uint32_t crc32_of(const std::string& data) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// `data` as a raw deflate stream, the way the archive writer compresses an entry.
inline std::string deflate_raw(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What a raw deflate stream inflates to when it ends cleanly with its last block (the bytes that
// follow it ignored); nothing for a stream that is invalid or stops before its end.
inline std::optional<std::string> inflate_raw(const std::string& stream, size_t limit = size_t{1} << 24) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    std::string out(limit, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Flips one bit of a raw deflate stream: the final-block bit in the header of the first block that
// starts past the middle of the stream. Inflation then ends cleanly after that block, short of the
// data, as one flipped bit can cut a package's program short. Nothing when no block starts there.
inline std::optional<std::string> flip_final_block_bit(std::string stream, size_t inflated_size) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    std::string out(inflated_size, '\0');
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    std::optional<size_t> header_bit;
    // With Z_BLOCK, inflate stops before each block header; data_type then holds 128, plus 64 in the
    // last block, plus the number of bits of the last byte taken that are not used yet.
    while (!header_bit && inflate(&z, Z_BLOCK) == Z_OK) {
        const bool before_header = (z.data_type & 128) != 0 && (z.data_type & 64) == 0;
        if (before_header && z.total_in > stream.size() / 2) header_bit = z.total_in * 8 - static_cast<size_t>(z.data_type & 7);
    }
    inflateEnd(&z);
    if (!header_bit) return std::nullopt;
    stream[*header_bit / 8] = static_cast<char>(stream[*header_bit / 8] ^ (1 << (*header_bit % 8)));
    return stream;
}

}  // namespace zr::test
