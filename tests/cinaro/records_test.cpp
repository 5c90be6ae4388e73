/*
 * Tests the movie, detail and episode readers against JSON documents, checking both which
 * documents are accepted and what the error text says. Each Case pairs a document with the reader
 * that gets it, whether it should be accepted and, optionally, a piece of the expected error text.
 * TableOfDocuments runs every case and puts the same checks on every rejection: the error names a
 * line, never says "column 0", is valid UTF-8 and holds no control bytes. Other tests check
 * decoded values, the line reported for a type error and the stand-alone episode list reader.
 * Probe registers its own record_desc so that parse_record can be tested on integer limits and on
 * an optional field with no default.
 */
#include "cinaro/records.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "cinaro/json_record.h"
#include "common/text.h"

namespace zr {
namespace {

// Chooses whether TableOfDocuments calls parse_movie_list or parse_movie_detail.
enum class Reader { List, Detail };

struct Case {
    const char* name;
    Reader reader;
    std::string doc;
    bool accepted;
    const char* error_part = "";  // a part of the error text for rejected documents
};

// Splices extra in before the closing brace, so extra must begin with a comma:
// movie(R"(,"year":null)") gives {"id":"a","title":"T","year":null}.
std::string movie(const std::string& extra) { return R"({"id":"a","title":"T")" + extra + "}"; }

// Each document with the reader it goes to and whether the reader accepts it.
const std::vector<Case>& cases() {
    // Built once on first call and returned by reference. Documents with a NUL byte use the
    // pointer-and-length std::string constructor, because a plain literal would end at the NUL.
    // The expected errors bound year as an unsigned 32-bit value: 4294967295 is accepted and
    // 4294967296 is not. A Movie array needs at least id and title, and at most nine elements.
    static const std::vector<Case> c = {
        {"empty array", Reader::List, "[]", true},
        {"empty array, whitespace around and in", Reader::List, " \t\r\n[ \n ]\r\n ", true},
        {"year as a string of digits rejects the list", Reader::List, "[" + movie("") + "," + movie(R"(,"year":"2024")") + "]", false, "invalid type: string \"2024\", expected u32"},
        {"year null", Reader::List, "[" + movie(R"(,"year":null)") + "]", true},
        {"year 4294967295", Reader::List, "[" + movie(R"(,"year":4294967295)") + "]", true},
        {"year 2024.0", Reader::List, "[" + movie(R"(,"year":2024.0)") + "]", false, "floating point"},
        {"year 2e3", Reader::List, "[" + movie(R"(,"year":2e3)") + "]", false, "floating point"},
        {"year -1", Reader::List, "[" + movie(R"(,"year":-1)") + "]", false, "invalid value: integer `-1`"},
        {"year -0", Reader::List, "[" + movie(R"(,"year":-0)") + "]", false, "integer `-0`"},
        {"year 4294967296", Reader::List, "[" + movie(R"(,"year":4294967296)") + "]", false, "invalid value"},
        {"year beyond 64 bits", Reader::List, "[" + movie(R"(,"year":18446744073709551616)") + "]", false, "invalid value"},
        {"slug null", Reader::List, "[" + movie(R"(,"slug":null)") + "]", false, "invalid type: null, expected a string"},
        {"array form with two texts", Reader::List, R"([["a","T"]])", true},
        {"array form with one element", Reader::List, R"([["a"]])", false, "invalid length 1, expected struct Movie with 9 elements"},
        {"array form with ten elements", Reader::List, R"([["a","T","","","",1,null,null,null,null]])", false, "struct Movie"},
        {"array form with all nine", Reader::List, R"([["a","T","s","t","b",2020,"HD",null,"c"]])", true},
        {"title twice", Reader::List, "[" + movie(R"(,"title":"U")") + "]", false, "duplicate field `title`"},
        {"title twice, first null", Reader::List, R"([{"id":"a","title":null,"title":"T"}])", false},
        {"unknown key twice", Reader::List, "[" + movie(R"(,"x":1,"x":2)") + "]", true},
        {"capitalised title key", Reader::List, R"([{"id":"a","Title":"T"}])", false, "missing field `title`"},
        {"escaped key decodes to id", Reader::List, R"([{"\u0069d":"a","title":"T"}])", true},
        {"second value after the list", Reader::List, "[] []", false},
        {"trailing line feed", Reader::List, "[]\n", true},
        {"trailing garbage", Reader::List, "[]x", false},
        {"NUL byte and a second value after the list", Reader::List, std::string("[]\0[5]", 6), false},
        {"NUL byte after the list", Reader::List, std::string("[ ]\0", 4), false},
        {"NUL byte after a detail", Reader::Detail, std::string(R"({"id":"d","title":"T"})") + '\0' + "garbage", false},
        {"NUL byte inside a list", Reader::List, std::string("[\0]", 3), false},
        {"object given to the list reader", Reader::List, movie(""), false, "expected a sequence"},
        {"number as a list element", Reader::List, "[5]", false, "invalid type: integer `5`, expected struct Movie"},
        {"deeply nested unknown value", Reader::List, "[" + movie(R"(,"deep":)" + std::string(200, '[') + "{\"k\":[1,{}]}" + std::string(200, ']')) + "]", true},
        {"byte-order mark", Reader::List, "\xEF\xBB\xBF[]", false, "byte-order mark"},
        {"empty text", Reader::List, "", false},
        {"whitespace only", Reader::List, " \n ", false},
        {"form feed is no whitespace", Reader::List, "[]\f", false},
        {"non-breaking space is no whitespace", Reader::List, "\xC2\xA0[]", false},
        {"comment", Reader::List, "[] // c", false},
        {"trailing comma", Reader::List, R"([["a","T"],])", false},
        {"id missing", Reader::List, R"([{"title":"T"}])", false, "missing field `id`"},
        {"id of the wrong type", Reader::List, R"([{"id":1,"title":"T"}])", false},
        {"mixed forms", Reader::List, R"([["a","T"],{"id":"b","title":"U"}])", true},
        {"detail in array form", Reader::Detail, R"(["d","T","s","","","desc",[[1,"E","u"]]])", true},
        {"detail: one-element array holding an object", Reader::Detail, R"([{"id":"d","title":"T"}])", false, "invalid type: map, expected a string"},
        {"detail: episodes null", Reader::Detail, R"({"id":"d","title":"T","episodes":null})", false, "expected a sequence"},
        {"detail: no episodes", Reader::Detail, R"({"id":"d","title":"T"})", true},
        {"detail: episodes an object", Reader::Detail, R"({"id":"d","title":"T","episodes":{}})", false},
        {"detail: episode number a string", Reader::Detail, R"({"id":"d","title":"T","episodes":[{"number":"1","title":"E","url":"u"}]})", false, "expected u32"},
        {"detail: episode without serverName", Reader::Detail, R"({"id":"d","title":"T","episodes":[{"number":1,"title":"E","url":"u"}]})", true},
        {"detail: episode serverName null", Reader::Detail, R"({"id":"d","title":"T","episodes":[{"number":1,"title":"E","url":"u","serverName":null}]})", true},
        {"detail: episode array with two elements", Reader::Detail, R"({"id":"d","title":"T","episodes":[[1,"E"]]})", false, "struct Episode with 4 elements"},
        {"detail: episode number -0", Reader::Detail, R"({"id":"d","title":"T","episodes":[[-0,"E","u"]]})", false},
        {"detail: a list given to the detail reader", Reader::Detail, "[]", false, "struct MovieDetail with 7 elements"},
        {"detail: a string", Reader::Detail, R"("d")", false, "expected struct MovieDetail"},
        {"invalid UTF-8 in a string", Reader::List, "[[\"a\",\"\xFF\"]]", false, "last read: '\"\xEF\xBF\xBD'"},
        // The description is one line of valid UTF-8 whatever the document holds.
        {"escaped line feed in a mistyped string", Reader::List, "[" + movie(R"(,"year":"20\n24")") + "]", false, R"(invalid type: string "20\n24", expected u32)"},
        {"character cut short in the lexer's excerpt", Reader::List, "[[\"a\",\"\xE1\xBA\"]]", false, "last read: '\"\xEF\xBF\xBD\"'"},
        {"lone surrogate escape", Reader::List, R"([["a","\ud800"]])", false},
        {"DEL byte", Reader::List, "[\x7F]", false, R"(at line 1, column 2: syntax error while parsing value - invalid literal; last read: '[\u007f')"},
        // The lexer itself would name line 3, column 0: the position after the line feed.
        {"raw line feed in a string names the line feed", Reader::List, "[{\"id\":\"a\",\n\"title\":\"x\ny\"}]", false, "parse error at line 2, column 11: "},
        {"number too large for a double in an ignored field", Reader::List, "[" + movie(",\"zz\":1e400") + "]", false, "number overflow parsing '1e400' at line 1 column 34"},
    };
    return c;
}

// SCOPED_TRACE adds the case name to every failure reported inside the loop.
TEST(RecordRules, TableOfDocuments) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // error stays empty for accepted documents, and ok is set on both branches.
        std::string error;
        bool ok;
        if (c.reader == Reader::List) {
            Result<std::vector<Movie>> r = parse_movie_list(c.doc);
            ok = r.ok();
            if (!ok) error = r.error();
        } else {
            Result<MovieDetail> r = parse_movie_detail(c.doc);
            ok = r.ok();
            if (!ok) error = r.error();
        }
        // The streamed error shows why a document that should pass was rejected.
        EXPECT_EQ(ok, c.accepted) << error;
        if (!ok) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
            EXPECT_NE(error.find("line "), std::string::npos) << error;
            // A fault after a line feed must be placed at its own position, not at column 0 of the
            // next line.
            EXPECT_EQ(error.find("column 0"), std::string::npos) << error;
            EXPECT_TRUE(is_valid_utf8(error)) << error;
            // The cast is needed because char may be signed: UTF-8 bytes of 0x80 and above would
            // then count as below 0x20 and fail valid messages. A single-line message has no bytes
            // under 0x20 and no DEL.
            EXPECT_TRUE(std::none_of(error.begin(), error.end(), [](char ch) {
                return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
            })) << error;
        }
    }
}

// The array ["a","T"] fills only id and title, leaving three empty strings and four nullopt
// fields. The expected Movie values show the field order: id, title, slug, thumbnail, backdrop,
// year, quality, time, category.
TEST(RecordRules, ValuesOfAcceptedDocuments) {
    Result<std::vector<Movie>> list = parse_movie_list(R"([["a","T"], {"id":"b","title":"U","slug":"s","year":4294967295,
        "quality":"HD","time":null,"category":"c","thumbnail":"t","backdrop":"b\"q"}])");
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->size(), 2u);
    // The extra parentheses keep the braced initialiser's commas from splitting the macro
    // arguments.
    EXPECT_EQ((*list)[0], (Movie{"a", "T", "", "", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    // The JSON escape \" decodes to a plain quote, so backdrop equals the C++ literal "b\"q".
    EXPECT_EQ((*list)[1], (Movie{"b", "U", "s", "t", "b\"q", 4294967295u, "HD", std::nullopt, "c"}));

    // Episodes come before id and title, so object keys may appear in any order. One episode is in
    // array form and one in object form. The three-element array leaves serverName empty, and the
    // missing description is read as an empty string.
    Result<MovieDetail> d = parse_movie_detail(
        R"({"episodes":[[3,"E3","u3"],{"url":"u1","number":1,"title":"E1","serverName":"VIP"}],"id":"d","title":"T"})");
    ASSERT_TRUE(d.ok()) << d.error();
    ASSERT_EQ(d->episodes.size(), 2u);
    EXPECT_EQ(d->episodes[0], (Episode{3, "E3", "u3", std::nullopt}));
    EXPECT_EQ(d->episodes[1], (Episode{1, "E1", "u1", "VIP"}));
    EXPECT_EQ(d->description, "");
}

TEST(RecordRules, ErrorNamesLineAndColumnOfTheFault) {
    Result<std::vector<Movie>> r = parse_movie_list("[\n  {\"id\": \"a\", \"title\": 7}\n]");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("at line 2 column"), std::string::npos) << r.error();
}

TEST(RecordRules, EpisodeListReaderStandsAlone) {
    // Takes both episode forms in one list, and a top-level object is rejected.
    Result<std::vector<Episode>> r = read_episode_list(R"([[1,"a","u"],{"number":2,"title":"b","url":"v"}])");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->size(), 2u);
    EXPECT_FALSE(read_episode_list("{}").ok());
}

// The integer kinds that later records use (signed 64-bit positions, unsigned 64-bit times,
// signed 32-bit sizes) and an optional field without a default.
struct Probe {
    // pos, at and w default to zero when missing from an object.
    int64_t pos = 0;
    uint64_t at = 0;
    int32_t w = 0;
    // Registered as Required, yet an object with no url key is still accepted and leaves this
    // empty. The array form must list it, as the [0,0,0] case shows.
    std::optional<std::string> url;
};

}  // namespace

// Declared in zr outside the anonymous namespace so that it specialises the template. The field
// order here sets the element order of the array form: pos, at, w, url.
template <>
const RecordDesc& record_desc<Probe>() {
    static const RecordDesc d{"Probe",
                              {field<&Probe::pos>("pos", Presence::Defaulted), field<&Probe::at>("at", Presence::Defaulted),
                               field<&Probe::w>("w", Presence::Defaulted), field<&Probe::url>("url", Presence::Required)}};
    return d;
}

namespace {

// Each integer kind accepts exactly its own range: int64 from -9223372036854775808 to
// 9223372036854775807, uint64 up to 18446744073709551615, and int32 from -2147483648 up to
// 2147483647. -0 is rejected for every kind.
TEST(RecordRules, IntegerRangesAndOptionalWithoutDefault) {
    struct IntCase {
        std::string doc;
        bool accepted;
    };
    const IntCase table[] = {
        {R"({"pos":-9223372036854775808})", true},
        {R"({"pos":9223372036854775807})", true},
        {R"({"pos":9223372036854775808})", false},
        {R"({"pos":-9223372036854775809})", false},
        {R"({"pos":-0})", false},
        {R"({"at":18446744073709551615})", true},
        {R"({"at":18446744073709551616})", false},
        {R"({"at":-0})", false},
        {R"({"w":-2147483648})", true},
        {R"({"w":2147483648})", false},
        {R"({"url":null})", true},
        {R"([0,0,0])", false},  // the optional url has no default, so the array form needs it
        {R"([0,0,0,null])", true},
    };
    for (const IntCase& c : table) {
        Result<Probe> r = parse_record<Probe>(c.doc);
        // The document and the error are printed so a failing row can be identified.
        EXPECT_EQ(r.ok(), c.accepted) << c.doc << " " << (r.ok() ? "" : r.error());
    }
    // The extreme values must round-trip exactly. url, left out of the object, stays empty.
    Result<Probe> p = parse_record<Probe>(R"({"pos":-9223372036854775808,"at":18446744073709551615})");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->pos, INT64_MIN);
    EXPECT_EQ(p->at, UINT64_MAX);
    EXPECT_FALSE(p->url.has_value());
}

}  // namespace
}  // namespace zr
