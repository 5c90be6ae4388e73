/*
 * Checks how the search reaches the backend and what comes back. search_movies sends one curl
 * request, logs one "Searching" line and returns the films it parsed. search_result_row then wraps
 * those films into the row with id "search_results". Every failure gives no films and no other log
 * line.
 */
#include "main/search.h"

#include <gtest/gtest.h>

#include "cinaro/cinaro_fixtures.h"
#include "cinaro/service.h"

namespace zr {
namespace {

using Lines = std::vector<std::string>;

TEST(SearchRequest, ExactCurlArgumentsOnce) {
    test::FakeCurl curl("cat '" + test::fixture_path("cinaro", "search.json") + "'");
    test::TempDir cache;
    const auto service = CinaroService::create("http://backend.invalid", cache.file("cache"));
    test::StderrCapture log;
    const std::vector<Movie> films = search_movies(*service, " AB 1 ");
    EXPECT_EQ(films.size(), 2u);
    // The spaces of " AB 1 " become "+", including the leading and trailing ones.
    const std::string url = "http://backend.invalid/api/videos/search?q=+AB+1+";
    // A single entry means curl ran exactly once, and the arguments must match in this order.
    EXPECT_EQ(curl.calls(), (std::vector<Lines>{{"-k", "-s", "-L", "--tlsv1.2", "-A",
                                                 "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "--connect-timeout", "6",
                                                 "--max-time", "12", "-H", "Accept: application/json", url}}));
    EXPECT_EQ(log.lines("[Cinaro]"), Lines{"[Cinaro] Searching: " + url});
}

TEST(SearchRequest, EveryFailureGivesTheEmptyResultRowSilently) {
    test::LocalServer server;
    struct Case {
        const char* backend;  // "" for the test server
        const char* query;
        size_t films;
    };
    const Case cases[] = {
        {"", "ABC", 2},
        {"", "nothing", 0},    // an empty list
        {"", "html", 0},       // a 404 page: curl ends with 0, the page is no list
        {"", "empty", 0},      // curl ends with 0 and writes nothing
        {"", "cut-short", 0},  // the whole list arrives but the transfer breaks off: exit status 18
        {"http://127.0.0.1:1", "ABC", 0},  // nobody listens: exit status 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.backend) + " " + c.query);
        // Each case gets its own cache, so no case shares a cache with another.
        test::TempDir cache;
        const std::string base = *c.backend ? c.backend : server.base_url();
        const auto service = CinaroService::create(base, cache.file("cache"));
        test::StderrCapture log;
        const std::vector<Movie> films = search_movies(*service, c.query);
        EXPECT_EQ(films.size(), c.films);
        // The prefix leaves out the closing bracket so that any "[Cinaro"-prefixed line counts.
        // Only the searching line may appear, even on failure.
        EXPECT_EQ(log.lines("[Cinaro"), Lines{"[Cinaro] Searching: " + base + "/api/videos/search?q=" + c.query});
        // The row is built even from an empty list, with the same id and one item per film.
        const HomeRow row = search_result_row(c.query, films);
        EXPECT_EQ(row.id, "search_results");
        EXPECT_EQ(row.items.size(), c.films);
    }
}

}  // namespace
}  // namespace zr
