#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace zr {
namespace {

struct TrimCase {
    std::string in;
    std::string out;
};

TEST(TrimUnicodeWhitespace, RemovesTheWhiteSpaceSetAtBothEndsOnly) {
    const TrimCase cases[] = {
        {"", ""},
        {"KKPhim", "KKPhim"},
        {" \t\n\v\f\rKKPhim \r\n", "KKPhim"},
        {"Server  1", "Server  1"},                               // inside: kept
        {"\xC2\xA0Ophim\xC2\xA0", "Ophim"},                      // no-break space
        {"\xC2\x85x\xE1\x9A\x80", "x"},                          // next line, ogham space mark
        {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},  // en quad .. hair space, separators
        {"\xE2\x80\xAFx\xE2\x81\x9F\xE3\x80\x80", "x"},          // narrow nbsp, math space, ideographic
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero width space is not white space
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                      // nor is the byte-order mark
        {"M\xE1\xBA\xB7" "c \xC4\x91\xE1\xBB\x8Bnh\xC2\xA0", "M\xE1\xBA\xB7" "c \xC4\x91\xE1\xBB\x8Bnh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(IsBlank, TrueOnlyForWhiteSpace) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank("   "));
    EXPECT_TRUE(is_blank("\xE3\x80\x80"));
    EXPECT_TRUE(is_blank("\xC2\xA0\n\xC2\xA0"));
    EXPECT_FALSE(is_blank(" a "));
    EXPECT_FALSE(is_blank("\xE2\x80\x8B"));
}

}  // namespace
}  // namespace zr
