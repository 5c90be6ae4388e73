/*
 * Tests the UTF-8 helpers: decode_utf8 reads one character and moves the position, is_valid_utf8
 * checks a whole string, lossy_utf8 puts U+FFFD in place of malformed bytes, and one_line_text
 * escapes control characters so that text fits on one log line.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/text.h"

namespace zr {
namespace {

TEST(DecodeUtf8, DecodesCharactersAndRejectsMalformedSequences) {
    struct Case {
        std::string_view bytes;
        std::optional<char32_t> cp;
        size_t next;
    } cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'é', 2},
        {"\xE1\xBA\xBE", U'Ế', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xC0\xAF", std::nullopt, 1},          // overlong
        {"\xED\xA0\x80", std::nullopt, 1},      // surrogate
        {"\xF4\x90\x80\x80", std::nullopt, 1},  // past U+10FFFF
        {"\xE1\xBA", std::nullopt, 1},          // cut short
        {"\xE1" "A", std::nullopt, 1},          // not a continuation byte
        {"\x80", std::nullopt, 1},
        {"\xFF", std::nullopt, 1},
    };
    // On malformed input, decode_utf8 returns nothing and advances by one byte only, so a caller
    // starts again at the next byte.
    for (const Case& c : cases) {
        size_t pos = 0;
        EXPECT_EQ(decode_utf8(c.bytes, pos), c.cp) << c.bytes;
        EXPECT_EQ(pos, c.next) << c.bytes;
        // Every case is a single character, so the whole string is valid exactly when decoding
        // succeeds.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.cp.has_value()) << c.bytes;
    }
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("TIẾP TỤC XEM"));
    EXPECT_FALSE(is_valid_utf8("ok\xC3"));
}

// A valid but truncated prefix becomes one U+FFFD. A byte that can neither start nor continue a
// valid sequence becomes one U+FFFD by itself, which is why the overlong and surrogate cases give
// one per byte.
TEST(LossyUtf8, ReplacesEachMalformedSequenceOnce) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string_view bytes;
        std::string expected;
    } cases[] = {
        {"ok \xC3\xA9", "ok \xC3\xA9"},
        {"\xE1\xBA" "A", r + "A"},                  // cut short after two bytes
        {"\xF0\x9F\x98" "A", r + "A"},             // cut short after three bytes
        {"\xF0\x9F\x98", r},                       // cut short by the end
        {"\xE1\xBA\xE1\xBA", r + r},
        {"\xC0\xAF", r + r},        // overlong: no valid prefix
        {"\xED\xA0\x80", r + r + r},  // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\x80\xFF", r + r},
    };
    for (const Case& c : cases) EXPECT_EQ(lossy_utf8(c.bytes), c.expected) << c.bytes;
}

TEST(OneLineText, EscapesControlCharactersAndReplacesMalformedBytes) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string_view bytes;
        std::string expected;
    } cases[] = {
        {"string \"20\n24\"", "string \"20\\n24\""},
        {"a\r\tb", "a\\r\\tb"},
        {std::string_view("nul \0 esc \x1B del \x7F", 17), "nul \\u0000 esc \\u001b del \\u007f"},
        {"next line \xC2\x85 and nbsp \xC2\xA0", "next line \\u0085 and nbsp \xC2\xA0"},  // U+0085 breaks lines too
        {"last read: '\"\xE1\xBA\"'", "last read: '\"" + r + "\"'"},  // a character cut short: one U+FFFD
        {"\xFF\n", r + "\\n"},
        {"TIẾP TỤC \\n \xF0\x9F\x94\x8A", "TIẾP TỤC \\n \xF0\x9F\x94\x8A"},  // an escape already written stays
    };
    for (const Case& c : cases) EXPECT_EQ(one_line_text(c.bytes), c.expected) << c.bytes;
}

}  // namespace
}  // namespace zr
