/*
 * Tests how the home screen's rows are built from the service's category cache and the watch
 * history, and how the category prefetch walks the eight categories after All. build_home_rows
 * copies cached lists into rows that own their cards, and marks a row loading while its list has
 * not arrived. The prefetch runs category_prefetch_thread with a channel and an injected pause
 * callback. It runs either on the test thread, where the callback drains the channel so each pause
 * records the batches sent before it, or detached, as in the program. Backends are either a
 * loopback port that refuses connections or a local test server whose answer is chosen by a
 * category carried in the base URL.
 */
#include "cinaro/home_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cinaro_fixtures.h"
#include "common/thread.h"
#include "support/test_support.h"

namespace zr {
namespace {

using std::chrono::milliseconds;

// A movie with only id and title set, which is enough because rows are compared by id.
Movie film(const std::string& id) {
    Movie m;
    m.id = id;
    m.title = "Phim " + id;
    return m;
}

// Every field is fixed (10 of 20 seconds, stamp 30), so two calls with the same id compare equal.
HistoryItem watched(const std::string& id) {
    return HistoryItem{id, "Phim " + id, "https://p/" + id, "KKPhim", 1, "Tập 1", "https://v/" + id, 10, 20, 30};
}

std::vector<std::string> row_ids(const std::vector<HomeRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

std::vector<std::string> movie_ids(const HomeRow& row) {
    std::vector<std::string> out;
    // std::get throws on a history card, so this helper is only used on category rows.
    for (const auto& item : row.items) out.push_back(std::get<Movie>(item).id);
    return out;
}

// The nine category rows in Category order; a row's position equals its category value when there
// is no history row.
const std::vector<std::string> kCategoryRowIds = {"cat_All",   "cat_Cinema", "cat_Series",
                                                  "cat_SingleMovies", "cat_Anime", "cat_Action",
                                                  "cat_Horror", "cat_Romance", "cat_Comedy"};

// A service whose backend refuses every connection; the rows never ask it anything.
struct OfflineService {
    test::TempDir dir;
    // Port 1 on loopback refuses every request, which is how the prefetch tests reach the offline
    // samples.
    std::shared_ptr<CinaroService> service = CinaroService::create("http://127.0.0.1:1", dir.path());
};

TEST(Categories, SlugsAndNames) {
    struct Case {
        Category category;
        const char* name;
        const char* slug;
    } cases[] = {
        {Category::All, "All", "all"},
        {Category::Cinema, "Cinema", "phim-chieu-rap"},
        {Category::Series, "Series", "phim-bo"},
        {Category::SingleMovies, "SingleMovies", "phim-le"},
        {Category::Anime, "Anime", "hoat-hinh"},
        {Category::Action, "Action", "hanh-dong"},
        {Category::Horror, "Horror", "kinh-di"},
        {Category::Romance, "Romance", "tinh-cam"},
        {Category::Comedy, "Comedy", "hai-huoc"},
        {Category::Search, "Search", "all"},
    };
    // Search has its own name but shares the "all" slug, so it has no list of its own.
    for (const auto& c : cases) {
        EXPECT_EQ(category_name(c.category), c.name);
        EXPECT_EQ(category_slug(c.category), c.slug) << c.name;
    }
}

TEST(BuildHomeRows, NineCategoryRowsFromACacheHoldingOnlyAll) {
    OfflineService s;
    cache_category(*s.service, "all", {film("a"), film("b")});
    // With an empty history no history row is added, so the rows start at All.
    const auto rows = build_home_rows(*s.service, {});
    ASSERT_EQ(row_ids(rows), kCategoryRowIds);
    EXPECT_EQ(rows[0].title, "XU HƯỚNG & PHIM MỚI NHẤT");
    EXPECT_EQ(movie_ids(rows[0]), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(rows[0].loading);
    EXPECT_EQ(rows[1].title, "PHIM CHIẾU RẠP HOT");
    EXPECT_EQ(rows[8].title, "PHIM HÀI HƯỚC");
    for (size_t i = 0; i < rows.size(); ++i) {
        // Position and category value match only because no history row shifts the rows here.
        EXPECT_EQ(rows[i].category, i);
        EXPECT_FALSE(rows[i].is_history);
        if (i > 0) {
            EXPECT_TRUE(rows[i].items.empty());
            EXPECT_TRUE(rows[i].loading) << rows[i].id;
        }
    }
}

TEST(BuildHomeRows, HistoryLeadsAndCachedListsFillTheirRows) {
    OfflineService s;
    cache_category(*s.service, "all", {film("a")});
    cache_category(*s.service, "phim-bo", {film("s1")});
    cache_category(*s.service, "phim-bo", {film("s2"), film("s3")});  // replaces the earlier list
    cache_category(*s.service, "kinh-di", {});                        // arrived, but empty
    const auto rows = build_home_rows(*s.service, {watched("h1"), watched("h2"), watched("h3")});

    // One history row plus nine category rows, which shifts each category down by one: Series is
    // at 3, Cinema at 2 and Horror at 7.
    ASSERT_EQ(rows.size(), 10u);
    const HomeRow& history = rows[0];
    EXPECT_EQ(history.id, "history");
    EXPECT_EQ(history.title, "TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)");
    EXPECT_TRUE(history.is_history);
    EXPECT_FALSE(history.loading);
    // kNoCategory marks the history row, which has no category of its own.
    EXPECT_EQ(history.category, kNoCategory);
    ASSERT_EQ(history.items.size(), 3u);
    EXPECT_EQ(std::get<HistoryItem>(history.items[0]), watched("h1"));
    EXPECT_EQ(std::get<HistoryItem>(history.items[2]), watched("h3"));

    EXPECT_EQ(movie_ids(rows[3]), (std::vector<std::string>{"s2", "s3"}));  // Series
    EXPECT_FALSE(rows[3].loading);
    EXPECT_TRUE(rows[7].items.empty());  // Horror: an empty list is no longer loading
    EXPECT_FALSE(rows[7].loading);
    EXPECT_TRUE(rows[2].loading);  // Cinema: nothing yet

    // Rows own their cards: later cache changes leave them alone.
    cache_category(*s.service, "phim-bo", {});
    EXPECT_EQ(movie_ids(rows[3]), (std::vector<std::string>{"s2", "s3"}));
}

TEST(HistoryToItems, OneCardPerEntryInOrder) {
    EXPECT_TRUE(history_to_items({}).empty());
    const auto items = history_to_items({watched("x"), watched("y")});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::get<HistoryItem>(items[0]).movie_id, "x");
    EXPECT_EQ(std::get<HistoryItem>(items[1]).movie_id, "y");
}

// What the prefetch did, in order: "sleep N" for each pause and "SLUG xCOUNT" for each batch. It
// runs on the test thread, so each pause shows the batches sent before it.
struct PrefetchRun {
    std::vector<std::string> events;
    std::vector<CategoryBatch> batches;
};

PrefetchRun run_prefetch(std::shared_ptr<CinaroService> service) {
    // The sender goes to the prefetch; the receiver stays here and is read without blocking.
    auto [tx, rx] = make_channel<CategoryBatch>();
    PrefetchRun run;
    // try_recv returns nothing once the channel is empty, so one call turns everything sent so far
    // into events.
    const auto drain = [&run, &rx] {
        while (auto batch = rx.try_recv()) {
            run.events.push_back(batch->slug + " x" + std::to_string(batch->movies.size()));
            run.batches.push_back(std::move(*batch));
        }
    };
    // The pause callback replaces real sleeping, so the test runs fast and the order of pauses and
    // sends is recorded.
    category_prefetch_thread(std::move(tx), std::move(service), [&](milliseconds pause) {
        drain();
        run.events.push_back("sleep " + std::to_string(pause.count()));
    });
    // Catches any batch sent after the last pause.
    drain();
    return run;
}

std::vector<std::string> expected_events(const std::vector<std::string>& batches) {
    // One 1500 ms pause comes first, then each category gives its batch line, if it has one, and
    // an 800 ms pause. Eight categories therefore make nine pauses, the count the detached test
    // expects.
    std::vector<std::string> out = {"sleep 1500"};
    for (const auto& b : batches) {
        if (!b.empty()) out.push_back(b);
        out.push_back("sleep 800");
    }
    return out;
}

const std::vector<std::string> kPrefetchSlugs = {"phim-chieu-rap", "phim-bo",   "phim-le",  "hoat-hinh",
                                                 "hanh-dong",      "kinh-di",   "tinh-cam", "hai-huoc"};

std::vector<std::string> with_suffix(const std::string& suffix) {
    std::vector<std::string> out;
    // An empty suffix means no batch: expected_events then leaves that entry out and keeps only
    // its pause.
    for (const auto& slug : kPrefetchSlugs) out.push_back(suffix.empty() ? "" : slug + suffix);
    return out;
}

// The loopback server answers a home request by the first "category" of its query. A base address
// that already carries one sends all eight category requests to that answer, while the request
// log still shows each request's own category at its end.
struct RoutedService {
    test::TempDir dir;
    test::LocalServer server;
    std::shared_ptr<CinaroService> service;

    // The base URL ends in "&to=", so whatever the service appends for each request follows the
    // answer category inside the query.
    explicit RoutedService(const std::string& answer)
        : service(CinaroService::create(server.base_url() + "/api/videos/home?page=1&category=" + answer + "&to=",
                                        dir.path())) {}

    // The category of each request, in order.
    std::vector<std::string> requested_slugs() const {
        std::vector<std::string> out;
        // Each logged request ends with the service's own category, so the text after the last '='
        // is the slug it asked for.
        for (const auto& line : server.requests()) out.push_back(line.substr(line.rfind('=') + 1));
        return out;
    }
};

TEST(CategoryPrefetch, SendsEachCategoryListInOrderWithAPauseAfterEveryRequest) {
    // Every category is answered from category.json, which parses to two movies, hence the " x2"
    // events.
    RoutedService s("phim-bo");
    // The capture keeps the service's logging out of the test output.
    test::StderrCapture quiet;
    const PrefetchRun run = run_prefetch(s.service);
    EXPECT_EQ(run.events, expected_events(with_suffix(" x2")));
    EXPECT_EQ(s.requested_slugs(), kPrefetchSlugs);
    const auto served = parse_movie_list(test::fixture_bytes("category.json"));
    ASSERT_TRUE(served.ok());
    for (const auto& batch : run.batches) EXPECT_EQ(batch.movies, *served) << batch.slug;
}

TEST(CategoryPrefetch, EmptyAnswersSendNothingButKeepThePace) {
    // "empty" answers hold no movies, so no batch is sent, but every pause still happens.
    RoutedService s("empty");
    test::StderrCapture quiet;
    EXPECT_EQ(run_prefetch(s.service).events, expected_events(with_suffix("")));
    EXPECT_EQ(s.requested_slugs(), kPrefetchSlugs);
}

TEST(CategoryPrefetch, UnreachableBackendSendsTheSamplesForEveryCategory) {
    OfflineService s;
    test::StderrCapture log;
    const PrefetchRun run = run_prefetch(s.service);
    // When the fetch fails, each category gets the three offline samples.
    EXPECT_EQ(run.events, expected_events(with_suffix(" x3")));
    for (const auto& batch : run.batches) EXPECT_EQ(batch.movies, offline_movies()) << batch.slug;
    const auto lines = log.lines();
    // The log shows the last category's URL on the unreachable base, so the fetch was tried before
    // the samples were used.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[Cinaro] Fetching home from: http://127.0.0.1:1/api/videos/home?page=1&category=hai-huoc"),
              lines.end());
}

// As the program runs it: on its own thread, the main thread holding the receiver. When the
// receiver is gone the prefetch still fetches every category and lets go of the service at the end.
TEST(CategoryPrefetch, RunsDetachedAndOutlivesItsReceiver) {
    // Runs once with a receiver that reads all eight batches and once with the receiver dropped
    // before anything is sent.
    for (const bool keep_receiver : {true, false}) {
        RoutedService s("phim-bo");
        test::StderrCapture quiet;
        auto [tx, rx] = make_channel<CategoryBatch>();
        // The counter is shared because the detached thread may outlive this iteration's stack
        // frame.
        auto pauses = std::make_shared<std::atomic<int>>(0);
        // The thread holds its own reference to the service; the use_count check below waits for
        // it to let go.
        spawn_detached([tx = std::move(tx), service = s.service, pauses]() mutable {
            category_prefetch_thread(std::move(tx), std::move(service), [pauses](milliseconds) { ++*pauses; });
        });
        std::vector<std::string> slugs;
        if (keep_receiver) {
            while (slugs.size() < kPrefetchSlugs.size()) {
                // A 20-second timeout stops a stuck prefetch from hanging the test.
                auto batch = rx.recv_timeout(milliseconds(20000));
                if (!batch) break;
                slugs.push_back(batch->slug);
            }
        } else {
            // Moving the receiver into a block-local destroys it at once, so every later send
            // finds no receiver.
            auto gone = std::move(rx);
        }
        // Waits up to about 20 seconds (2000 × 10 ms) for the thread to release its copy of the
        // service.
        for (int i = 0; i < 2000 && s.service.use_count() > 1; ++i) std::this_thread::sleep_for(milliseconds(10));
        EXPECT_EQ(s.service.use_count(), 1);
        // Nine pauses, the opening one and one after each of the eight requests, with or without a
        // receiver.
        EXPECT_EQ(pauses->load(), 9);
        EXPECT_EQ(s.requested_slugs(), kPrefetchSlugs);
        if (keep_receiver) {
            EXPECT_EQ(slugs, kPrefetchSlugs);
            // Once the thread has ended and dropped the sender, the receiver reports the channel
            // as disconnected.
            EXPECT_TRUE(rx.disconnected());
        }
    }
}

}  // namespace
}  // namespace zr
