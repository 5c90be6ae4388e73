/*
 * Tests the catalogue service from end to end. fetch_home and fetch_detail run against a local
 * HTTP server, an unreachable port, a PATH with no curl, or a fake curl that records its argument
 * lists. Each test gets its service from the fixture's make, which roots the cache in a fresh
 * temporary folder and wraps retry_pause so every pause between attempts is logged and still
 * really sleeps. Assertions read the "[Cinaro]" lines captured from stderr, the requests the
 * server saw, the pauses taken and the files left in the details folder. In the failing cases
 * shown, there are two attempts with one pause between them; after that, home falls back to the
 * offline list and detail returns nothing.
 */
#include "cinaro/service.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "cinaro_fixtures.h"
#include "common/config.h"
#include "common/text.h"

namespace zr {
namespace {

using std::chrono::milliseconds;
using test::FakeCurl;
using test::LocalServer;
using test::StderrCapture;
using test::TempDir;

// True when any captured line matches exactly, for checks where other lines may come before or
// after it.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts exact matches, so a message repeated once per attempt can be checked for the right number
// of attempts.
long count_lines(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// Measures wall time on steady_clock, so a change of the system clock mid-test cannot skew it;
// duration_cast truncates to whole milliseconds.
template <class F>
milliseconds timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

// The curl arguments expected for a home fetch, with the URL appended last by with_url. Compared
// with the detail list below, it has shorter timeouts and an extra "--retry 1".
const std::vector<std::string> kHomeArgs = {
    "-k", "-s", "-L", "--tlsv1.2", "-A", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "--connect-timeout", "6",
    "--max-time", "12", "--retry", "1", "-H", "Accept: application/json"};
// Detail fetches get longer connect and total timeouts than home fetches and pass no --retry.
const std::vector<std::string> kDetailArgs = {
    "-k", "-s", "-L", "--tlsv1.2", "-A", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "--connect-timeout", "8",
    "--max-time", "15", "-H", "Accept: application/json"};

// args is taken by value, so the shared constant lists are copied and never changed.
std::vector<std::string> with_url(std::vector<std::string> args, const std::string& url) {
    args.push_back(url);
    return args;
}

struct ServiceFixture : ::testing::Test {
    // Root handed to CinaroService::create; the test below shows the posters and details folders
    // being created inside it.
    TempDir cache;
    // Every pause between attempts, in order; the pause itself still sleeps for real.
    std::shared_ptr<std::vector<milliseconds>> pauses = std::make_shared<std::vector<milliseconds>>();
    // Every test should build its service here, so that pauses are recorded in the fixture's log.
    std::shared_ptr<CinaroService> make(const std::string& base) {
        auto service = CinaroService::create(base, cache.path());
        // The lambda captures its own copy of the shared_ptr, so the log stays alive for as long
        // as the service holds the callback.
        service->retry_pause = [log = pauses](milliseconds pause) {
            log->push_back(pause);
            sleep_between_attempts(pause);
        };
        return service;
    }
};

using FetchHome = ServiceFixture;

// With no category, the URL ends at page=1, and a successful fetch logs exactly two lines: the URL
// and the movie count.
TEST_F(FetchHome, ListFromTheServer) {
    LocalServer server;
    auto service = make(server.base_url());
    StderrCapture err;
    std::vector<Movie> home = fetch_home(*service, std::nullopt);
    ASSERT_EQ(home.size(), 3u);
    EXPECT_EQ(home[0].title, "Người Nhện");
    EXPECT_EQ(home[1].id, "m2");
    const std::string url = server.base_url() + "/api/videos/home?page=1";
    EXPECT_EQ(err.lines("[Cinaro]"), (std::vector<std::string>{"[Cinaro] Fetching home from: " + url,
                                                      "[Cinaro] Successfully fetched 3 movies."}));
}

// A category is appended as &category=<name>. The single request the server saw shows that a
// success is not retried.
TEST_F(FetchHome, CategoryUrlIsRequestedAndLoggedWhole) {
    LocalServer server;
    auto service = make(server.base_url());
    StderrCapture err;
    std::vector<Movie> list = fetch_home(*service, "phim-bo");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(has_line(err.lines("[Cinaro]"), "[Cinaro] Fetching home from: " + server.base_url() +
                                          "/api/videos/home?page=1&category=phim-bo"));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /api/videos/home?page=1&category=phim-bo"}));
}

// An empty JSON array counts as success: zero movies are logged and the offline fallback is not
// used, so the fallback is kept for failures only.
TEST_F(FetchHome, EmptyArrayIsReturnedAsItIs) {
    LocalServer server;
    auto service = make(server.base_url());
    StderrCapture err;
    EXPECT_TRUE(fetch_home(*service, "empty").empty());
    EXPECT_TRUE(has_line(err.lines("[Cinaro]"), "[Cinaro] Successfully fetched 0 movies."));
    EXPECT_FALSE(has_line(err.lines("[Cinaro]"), "[Cinaro] Falling back to curated offline movies."));
}

// The "html" category makes the server answer with a non-JSON page. Each of the two attempts logs
// a parse failure, and there is one 800 ms pause between them, with none after the last attempt.
TEST_F(FetchHome, HtmlErrorPageFallsBackAfterTwoAttemptsAndOnePause) {
    LocalServer server;
    auto service = make(server.base_url());
    StderrCapture err;
    std::vector<Movie> list;
    const milliseconds took = timed([&] { list = fetch_home(*service, "html"); });
    EXPECT_EQ(list, offline_movies());
    // A lower bound on elapsed time shows the recorded pause really slept.
    EXPECT_GE(took, milliseconds(800));
    EXPECT_EQ(*pauses, std::vector<milliseconds>{milliseconds(800)});  // one pause, not two
    EXPECT_EQ(count_lines(err.lines("[Cinaro]"), "[Cinaro] Failed to parse JSON response"), 2);
    EXPECT_EQ(err.lines("[Cinaro]").back(), "[Cinaro] Falling back to curated offline movies.");
    EXPECT_EQ(server.requests().size(), 2u);
}

// Nothing listens on port 1 of the loopback address, so each attempt logs curl's exit status
// instead of a parse error.
TEST_F(FetchHome, ServerDown) {
    auto service = make("http://127.0.0.1:1");
    StderrCapture err;
    EXPECT_EQ(fetch_home(*service, std::nullopt), offline_movies());
    EXPECT_TRUE(has_line(err.lines("[Cinaro]"), "[Cinaro] Attempt 1: curl returned code: exit status: 7"));
    EXPECT_TRUE(has_line(err.lines("[Cinaro]"), "[Cinaro] Attempt 2: curl returned code: exit status: 7"));
}

// PATH is pointed at the empty cache folder, so curl cannot be started. Each attempt then logs the
// start error text rather than an exit status, and the log holds exactly these four lines.
TEST_F(FetchHome, NoCurlOnThePath) {
    auto service = make("http://127.0.0.1:1");
    test::ScopedEnv path("PATH", cache.path().c_str());
    StderrCapture err;
    EXPECT_EQ(fetch_home(*service, std::nullopt), offline_movies());
    EXPECT_EQ(err.lines("[Cinaro]"),
              (std::vector<std::string>{"[Cinaro] Fetching home from: http://127.0.0.1:1/api/videos/home?page=1",
                                        "[Cinaro] Attempt 1: curl failed: No such file or directory (os error 2)",
                                        "[Cinaro] Attempt 2: curl failed: No such file or directory (os error 2)",
                                        "[Cinaro] Falling back to curated offline movies."}));
}

// A curl that exits 0 but prints nothing is still a failure. The two recorded calls are identical,
// so a retry resends exactly the same command line.
TEST_F(FetchHome, ExactArgumentListsAndEmptyAnswer) {
    FakeCurl curl("exit 0");  // code 0 and nothing written: a failed request
    auto service = make("http://backend.invalid");
    StderrCapture err;
    EXPECT_EQ(fetch_home(*service, "phim-le"), offline_movies());
    EXPECT_TRUE(has_line(err.lines("[Cinaro]"), "[Cinaro] Attempt 1: curl returned code: exit status: 0"));
    const auto args = with_url(kHomeArgs, "http://backend.invalid/api/videos/home?page=1&category=phim-le");
    EXPECT_EQ(curl.calls(), (std::vector<std::vector<std::string>>{args, args}));
}

// Checks the three fixed fallback entries field by field; their poster URLs are built on
// config::kPosterHostUrl.
TEST(OfflineMovies, TheThreeSamples) {
    const std::vector<Movie> m = offline_movies();
    ASSERT_EQ(m.size(), 3u);
    const std::string host(config::kPosterHostUrl);
    EXPECT_EQ(m[0], (Movie{"squid-game", "Trò Chơi Con Mực (Phần 2)", "tro-choi-con-muc-phan-2",
                           host + "/uploads/movies/tro-choi-con-muc-poster.webp", "", 2024u, "FHD", "60 phút", "series"}));
    EXPECT_EQ(m[1], (Movie{"deadpool-wolverine", "Deadpool & Wolverine", "deadpool-va-wolverine",
                           host + "/uploads/movies/deadpool-wolverine-poster.webp", "", 2024u, "4K", "128 phút", "movies"}));
    EXPECT_EQ(m[2], (Movie{"one-piece", "One Piece Đảo Hải Tặc", "one-piece-dao-hai-tac",
                           host + "/uploads/movies/one-piece-poster.webp", "", 2024u, "HD", "24 phút/tập", "anime"}));
    // rfind with start position 0 only matches at the front, so this is a prefix check.
    EXPECT_EQ(host.rfind("https://", 0), 0u);
}

using FetchDetail = ServiceFixture;

// The first fetch goes to the network and stores the response in details_dir/<slug>.json exactly
// as received. The second fetch reads that file, logs only the cache hit, and leaves the server's
// request count at one.
TEST_F(FetchDetail, NetworkThenDiskCacheStoredByteForByte) {
    LocalServer server;
    auto service = make(server.base_url());
    {
        StderrCapture err;
        std::optional<MovieDetail> d = fetch_detail(*service, "good-movie");
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->episodes.size(), 2u);
        EXPECT_EQ(err.lines("[Cinaro]"), (std::vector<std::string>{
                                   "[Cinaro] Fetching detail from network: " + server.base_url() + "/api/videos/good-movie",
                                   "[Cinaro] Fetched detail for 'Detail Title': 2 episodes"}));
    }
    EXPECT_EQ(read_file(service->details_dir + "/good-movie.json"), test::fixture_bytes("detail.json"));
    StderrCapture err;
    std::optional<MovieDetail> again = fetch_detail(*service, "good-movie");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->title, "Detail Title");
    EXPECT_EQ(err.lines("[Cinaro]"), (std::vector<std::string>{"[Cinaro] Instant disk cache hit for detail: 'good-movie'"}));
    EXPECT_EQ(server.requests().size(), 1u);
}

// A cached file that does not parse is not used. A good network answer overwrites it, while a
// failed network fetch leaves the broken file as it is and returns nothing. Detail pauses 400 ms
// between attempts, against 800 ms for home.
TEST_F(FetchDetail, InvalidCachedFileIsReplacedOnSuccessAndKeptOnFailure) {
    LocalServer server;
    auto service = make(server.base_url());
    const std::string file = service->details_dir + "/good-movie.json";
    ASSERT_TRUE(write_file(file, "{broken"));
    ASSERT_TRUE(fetch_detail(*service, "good-movie").has_value());
    EXPECT_EQ(read_file(file), test::fixture_bytes("detail.json"));

    const std::string missing = service->details_dir + "/missing.json";
    ASSERT_TRUE(write_file(missing, "{broken"));
    StderrCapture err;
    std::optional<MovieDetail> d;
    const milliseconds took = timed([&] { d = fetch_detail(*service, "missing"); });
    EXPECT_FALSE(d.has_value());
    EXPECT_EQ(read_file(missing), "{broken");
    EXPECT_GE(took, milliseconds(400));
    EXPECT_EQ(*pauses, std::vector<milliseconds>{milliseconds(400)});
    const auto lines = err.lines("[Cinaro]");
    ASSERT_EQ(lines.size(), 3u);
    // Only the prefix is compared, because the parser's own message follows it.
    EXPECT_EQ(lines[1].rfind("[Cinaro] JSON parse error for detail: ", 0), 0u) << lines[1];
}

// Unlike home, detail logs nothing when curl cannot be started; only the opening line appears. The
// 400 ms pause is still taken between the two attempts.
TEST_F(FetchDetail, NoCurlGivesNothingAfterTwoSilentAttempts) {
    auto service = make("http://127.0.0.1:1");
    test::ScopedEnv path("PATH", cache.path().c_str());
    StderrCapture err;
    std::optional<MovieDetail> d;
    const milliseconds took = timed([&] { d = fetch_detail(*service, "x"); });
    EXPECT_FALSE(d.has_value());
    EXPECT_GE(took, milliseconds(400));
    EXPECT_EQ(err.lines("[Cinaro]"), (std::vector<std::string>{"[Cinaro] Fetching detail from network: http://127.0.0.1:1/api/videos/x"}));
}

// For detail, a failed attempt logs its exit-status text, and both attempts send the same detail
// argument list.
TEST_F(FetchDetail, ExactArgumentsAndEmptyAnswer) {
    FakeCurl curl("exit 0");
    auto service = make("http://backend.invalid");
    StderrCapture err;
    EXPECT_FALSE(fetch_detail(*service, "some-slug").has_value());
    EXPECT_TRUE(has_line(err.lines("[Cinaro]"), "[Cinaro] Detail fetch attempt 1 failed: status=exit status: 0"));
    EXPECT_TRUE(has_line(err.lines("[Cinaro]"), "[Cinaro] Detail fetch attempt 2 failed: status=exit status: 0"));
    const auto args = with_url(kDetailArgs, "http://backend.invalid/api/videos/some-slug");
    EXPECT_EQ(curl.calls(), (std::vector<std::vector<std::string>>{args, args}));
}

// Slugs that would not name a plain file inside the details folder skip the disk cache completely:
// nothing is read from it and nothing is written to it. The fetch still succeeds from the network.
TEST_F(FetchDetail, SlugThatNamesNoFileInTheFolderNeverTouchesTheDisk) {
    // The fake backend answers every request with a valid detail.
    FakeCurl curl("cat '" + test::fixture_path("cinaro", "detail.json") + "'");
    auto service = make("http://backend.invalid");
    // "../escape" joined onto the details folder would reach this file in the cache root, so a
    // read of it would show up as the title "Planted".
    ASSERT_TRUE(write_file(cache.file("escape.json"), R"({"id":"planted","title":"Planted"})"));
    // The three-argument constructor is needed to keep the embedded NUL; a plain literal would
    // stop at it.
    for (const std::string& slug : std::vector<std::string>{"../escape", "", ".", "..", std::string("a\0b", 3)}) {
        SCOPED_TRACE(slug);
        std::optional<MovieDetail> d = fetch_detail(*service, slug);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->title, "Detail Title");  // from the network, not the planted file
    }
    EXPECT_EQ(read_file(cache.file("escape.json")), R"({"id":"planted","title":"Planted"})");
    // These are the names that joining "<slug>.json" would give for the empty, "." and ".." slugs;
    // "/a" is what the NUL slug would give if cut at the NUL.
    EXPECT_FALSE(path_exists(service->details_dir + "/.json"));
    EXPECT_FALSE(path_exists(service->details_dir + "/..json"));
    EXPECT_FALSE(path_exists(service->details_dir + "/...json"));
    EXPECT_FALSE(path_exists(service->details_dir + "/a"));
}

// create builds the posters and details folders under the cache root, keeps base_url unchanged,
// and starts with paused false.
TEST_F(ServiceFixture, CreateMakesTheFoldersAndShutdownEndsTheWorkers) {
    auto service = make("http://127.0.0.1:1");
    EXPECT_EQ(service->posters_dir, cache.path() + "/posters");
    EXPECT_EQ(service->details_dir, cache.path() + "/details");
    EXPECT_TRUE(path_exists(service->posters_dir));
    EXPECT_TRUE(path_exists(service->details_dir));
    EXPECT_EQ(service->base_url, "http://127.0.0.1:1");
    EXPECT_FALSE(service->paused->load());
    // Each worker holds its own reference to the queue; once both have ended only ours is left.
    std::weak_ptr<PosterQueue> queue = service->queue;
    // Dropping the last owner should end the workers. The loop polls for up to five seconds
    // because a thread needs time to exit.
    service.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!queue.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(queue.expired());
}

}  // namespace
}  // namespace zr
