// The renderer's cache-only poster lookup and the URLs a card asks for.
#include <gtest/gtest.h>

#include <filesystem>

#include "cinaro/home_rows.h"
#include "cinaro/poster.h"
#include "ui_test_support.h"

namespace zr {
namespace {

using test::QuietService;
using test::solid_thumbnail;
using test::contents;

// A film card asks for its thumbnail and falls back to its backdrop. A history card asks only for
// its poster URL and has no fallback.
TEST(CardPosterUrls, FilmAndHistoryCards) {
    Movie m;
    m.thumbnail = "t";
    m.backdrop = "b";
    EXPECT_EQ(card_poster_urls(RowItem{m}).url, "t");
    EXPECT_EQ(card_poster_urls(RowItem{m}).fallback, std::optional<std::string>("b"));
    HistoryItem h;
    h.poster_url = "p";
    EXPECT_EQ(card_poster_urls(RowItem{h}).url, "p");
    EXPECT_FALSE(card_poster_urls(RowItem{h}).fallback);
}

TEST(GetCachedPoster, MemoryThenOwnFileThenFallbackFile) {
    QuietService q;
    const CinaroService& s = *q.service;
    // An empty own URL finds nothing, whether the fallback is absent or is itself empty.
    EXPECT_FALSE(get_cached_poster(s, "", std::nullopt));
    EXPECT_FALSE(get_cached_poster(s, "", std::string_view("")));

    // With only "fb" in memory, the lookup returns it whether the own URL is "u" or empty. A
    // memory hit on the fallback is not copied under "u".
    q.cache("fb", solid_thumbnail(0x010203, 2, 2));
    EXPECT_EQ(contents(get_cached_poster(s, "u", std::string_view("fb"))), solid_thumbnail(0x010203, 2, 2));
    EXPECT_EQ(contents(get_cached_poster(s, "", std::string_view("fb"))), solid_thumbnail(0x010203, 2, 2));
    EXPECT_FALSE(q.cached("u"));

    // A file saved under the own URL's poster path is decoded, returned, and then held in memory
    // under that URL.
    save_thumbnail(poster_path(s.posters_dir, "own"), solid_thumbnail(0x0A0B0C, 3, 1));
    EXPECT_EQ(contents(get_cached_poster(s, "own", std::nullopt)), solid_thumbnail(0x0A0B0C, 3, 1));
    EXPECT_TRUE(q.cached("own"));

    // Found only in the fallback's file: cached under both URLs.
    save_thumbnail(poster_path(s.posters_dir, "back"), solid_thumbnail(0x111111, 1, 1));
    EXPECT_EQ(contents(get_cached_poster(s, "front", std::string_view("back"))), solid_thumbnail(0x111111, 1, 1));
    EXPECT_TRUE(q.cached("front"));
    EXPECT_TRUE(q.cached("back"));

    // Nothing anywhere: none, and no download is queued or marked pending.
    EXPECT_FALSE(get_cached_poster(s, "missing", std::string_view("also-missing")));
    EXPECT_TRUE(q.queued().empty());
    EXPECT_FALSE(q.pending("missing"));
}

// The own URL's file and the fallback's file both hold bytes that do not decode. The lookup
// returns nothing, deletes both files, and caches nothing under "u".
TEST(GetCachedPoster, UnreadableFilesAreDeleted) {
    QuietService q;
    // The files are written under the names that poster_path gives for "u" and "f", so the lookup
    // reaches them in this folder.
    const std::string own = q.dir.write(std::filesystem::path(poster_path(q.dir.path(), "u")).filename(), "THM3 short");
    const std::string back = q.dir.write(std::filesystem::path(poster_path(q.dir.path(), "f")).filename(), "junk");
    EXPECT_FALSE(get_cached_poster(*q.service, "u", std::string_view("f")));
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_FALSE(std::filesystem::exists(back));
    EXPECT_FALSE(q.cached("u"));
}

}  // namespace
}  // namespace zr
