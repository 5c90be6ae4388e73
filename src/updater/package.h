// Unpacking an update package: a ZIP archive (entries stored or deflated) written over the app
// folder, each entry a path relative to that folder. Entries keep their recorded Unix permission
// bits; a file without any becomes executable (0755) when its path holds "/bin/" or it ends in
// ".sh", which is how the launcher and the programs of a package get their modes.
//
//   Status s = extract_package("/tmp/zr-cinaro-update.zip", "/mnt/SDCARD/Apps/zr-cinaro");
//   if (!s) send_error("Lỗi giải nén: " + s.error());   // e.g. "File zip không hợp lệ: ..."
//
// Nothing is ever written outside the app folder: entries whose names are absolute, hold a NUL
// byte or climb above the folder through ".." are passed over, symbolic-link entries are written
// as plain files, and folders on the way that are symbolic links are not followed. Each file is
// written to a hidden temporary sibling and renamed over its target only once it is complete and
// its data has matched the size and CRC-32 that the archive records, so an interrupted install or a
// damaged package never leaves a half-written program behind.
//
// Any thread may unpack; the install thread does. Two unpackings into one folder must not overlap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zr {

// Unpacks every entry of the package at `package` into `app_dir`, in the archive's order. The
// error is one of the unpacking texts ("Không thể mở file zip: ...", "Lỗi đọc mục 3: ...", ...);
// entries before the failing one stay written.
[[nodiscard]] Status extract_package(const std::string& package, const std::string& app_dir);

// The path of an entry inside the app folder: its "/"-separated components without "." and empty
// ones, ".." taking back the component before it. Nothing when the name holds a NUL byte, is
// absolute or climbs above its top. "a/../b" gives "b"; "bin/" gives "bin"; "./" gives "".
std::optional<std::string> enclosed_path(std::string_view name);

// The mode a file gets after unpacking: the recorded bits without set-user-ID, set-group-ID and
// sticky bits; without recorded bits 0755 for a path that holds "/bin/" or whose extension is
// "sh"; otherwise nothing (the mode it was created with stays).
std::optional<uint32_t> unpacked_file_mode(std::string_view target, std::optional<uint32_t> recorded);

// An entry name as text: UTF-8 when the entry is flagged so (malformed sequences replaced),
// otherwise code page 437.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

}  // namespace zr
