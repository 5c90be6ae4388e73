// Small text helpers shared by the subsystems.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zr {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Decodes the UTF-8 character starting at byte `pos` (< text.size()) and moves `pos` past it. A
// malformed sequence gives nothing and moves `pos` past its first byte only.
std::optional<char32_t> decode_utf8(std::string_view text, size_t& pos);

// `bytes` as UTF-8 text: every malformed sequence becomes one U+FFFD. A character cut short is one
// sequence; a byte that could begin no character, or a stray continuation byte, is one of its own.
std::string lossy_utf8(std::string_view bytes);

// `text` fit for one line of a log or a screen: valid UTF-8 (as `lossy_utf8`) with every control
// character (U+0000 to U+001F and U+007F to U+009F) written as a JSON escape: "\n", "\r", "\t",
// else "\u" and four hex digits. Everything else, the backslash included, stays as it is.
std::string one_line_text(std::string_view text);

// Lowercases `text` as far as the result can hold ASCII letters: ASCII A-Z and the Kelvin sign
// (which lowercases to "k"); every other character is kept. Enough to test for an ASCII word
// after full Unicode lowercasing.
std::string ascii_fold_lower(std::string_view text);

// The value of environment variable `name` when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

// Reads a whole file; nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::string& path);

// Writes `data` to `path`, creating it (0666 before the umask) or truncating it, and continuing
// after short or interrupted writes; false on any error.
bool write_file(const std::string& path, std::string_view data);

// `text` without the Unicode White_Space characters at either end (U+0009 to U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). White space
// inside the text is kept. The result is a view into `text`.
std::string_view trim_unicode_whitespace(std::string_view text);

// The first word of `text`: its first run of characters that are not Unicode White_Space, empty
// when there is none. The result is a view into `text`.
std::string_view first_word(std::string_view text);

// True when `text` is empty or holds Unicode White_Space characters only.
bool is_blank(std::string_view text);

// Replaces the file at `path` with `bytes` so that a crash or power cut leaves either the old or
// the new contents, never a torn file: the bytes go to the sibling `path` + ".tmp" (created with
// permissions 0666 before the umask), are flushed to the storage, and a rename moves them over
// `path`. On failure `path` is untouched, the sibling is removed and the result is false.
[[nodiscard]] bool write_file_replacing(const std::string& path, std::string_view bytes);

// True when metadata of `path` can be read (links followed, any kind of file).
bool path_exists(const std::string& path);

}  // namespace zr
