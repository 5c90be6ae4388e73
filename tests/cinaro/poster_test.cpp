/*
 * Tests the service's poster path. It covers cache file names and the THM3 file format, loading
 * and converting cached files, downloads through curl, and the bounded job queue. It also covers
 * get_poster, which looks in the in-memory cache, then in files, then queues a download for worker
 * threads. The queue, pending URL set, thumbnail cache, failure times and pause flag are shared
 * between the service and its workers, each guarded by its own mutex, and the helpers here take
 * the same locks to look inside. Paused services let a test inspect the queue before any download
 * starts. The Workers struct runs poster_worker threads directly so a test can shut them down and
 * join them.
 */
#include "cinaro/poster.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "cinaro/service.h"
#include "cinaro_fixtures.h"
#include "common/text.h"

namespace zr {
namespace {

using std::chrono::milliseconds;
using test::LocalServer;
using test::StderrCapture;
using test::TempDir;

Thumbnail small_thumbnail(uint32_t w, uint32_t h, uint8_t fill) {
    // Every byte of the RGBA buffer takes the value `fill`.
    return Thumbnail{std::vector<uint8_t>(size_t{w} * h * 4, fill), w, h};
}

// What a shared reference points to, so that it compares with a plain thumbnail.
std::optional<Thumbnail> contents(const SharedThumbnail& t) {
    // SharedThumbnail is a shared pointer; copying out the value lets EXPECT_EQ compare contents
    // rather than addresses.
    if (!t) return std::nullopt;
    return *t;
}

std::string thm3_header(uint32_t w, uint32_t h) {
    // Four magic bytes, then width and height as 32-bit little-endian values: a 12-byte header
    // that pixel bytes follow.
    std::string s = "THM3";
    for (uint32_t v : {w, h})
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// Polls `done` every 10 ms for up to `limit`.
template <class F>
bool eventually(F&& done, milliseconds limit = milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Returns false after the deadline, so the calling ASSERT fails instead of the test
        // hanging.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// prefix + i, built so that GCC 12's -Wrestrict false alarm on `"literal" + std::string` stays quiet.
std::string numbered(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// True when one of `lines` contains `part`.
bool logged(const std::vector<std::string>& lines, const std::string& part) {
    // A substring match, because worker lines carry the worker's number in front.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

bool is_pending(const CinaroService& s, const std::string& url) {
    // Takes the same mutex the workers use, so the look does not race them.
    std::lock_guard lock(s.pending_urls->mutex);
    return s.pending_urls->urls.count(url) > 0;
}

size_t queued(const CinaroService& s) {
    std::lock_guard lock(s.queue->mutex);
    return s.queue->jobs.size();
}

bool in_cache(const CinaroService& s, const std::string& url) {
    std::lock_guard lock(s.thumbnail_cache->mutex);
    return s.thumbnail_cache->entries.count(url) > 0;
}

TEST(PosterFiles, NamesAreFnv1a64InHex) {
    // The empty string hashes to the 64-bit FNV-1a offset basis, since no byte is mixed in.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
    // The name is the hash in 16 lowercase hex digits plus ".bin", under the given folder.
    EXPECT_EQ(poster_path("cache/posters", "a"), "cache/posters/af63dc4c8601ec8c.bin");
}

TEST(PosterFiles, Thm3Validity) {
    // 2 × 3 × 4 = 24 pixel bytes follow the 12-byte header.
    const std::string good = thm3_header(2, 3) + std::string(24, '\x7f');
    std::optional<Thumbnail> t = decode_thm3(good);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, small_thumbnail(2, 3, 0x7f));
    EXPECT_EQ(encode_thm3(*t), good);
    // A 0 × 0 header with no pixel bytes is valid.
    EXPECT_TRUE(decode_thm3(thm3_header(0, 0)));
    EXPECT_FALSE(decode_thm3(good.substr(0, good.size() - 1)));  // one byte short
    // A trailing byte also fails, so the length must match exactly.
    EXPECT_FALSE(decode_thm3(good + "x"));
    EXPECT_FALSE(decode_thm3("THM"));
    EXPECT_FALSE(decode_thm3("THM2" + good.substr(4)));
    // 4 × 2³¹ × 2³¹ wraps to 0 in 64 bits: a header-only file must still not pass.
    EXPECT_FALSE(decode_thm3(thm3_header(0x80000000u, 0x80000000u)));
    // Huge sides with four bytes of data must fail on the size check.
    EXPECT_FALSE(decode_thm3(thm3_header(0xFFFFFFFFu, 0xFFFFFFFFu) + "abcd"));
}

TEST(PosterFiles, LoadKeepsThm3AndConvertsOtherImagesInPlace) {
    TempDir dir;
    const std::string thm = dir.write("a.bin", thm3_header(2, 3) + std::string(24, 'p'));
    ASSERT_EQ(::chmod(thm.c_str(), 0444), 0);  // a rewrite would now fail visibly
    // A THM3 file comes back as it is.
    EXPECT_EQ(load_poster_file(thm), small_thumbnail(2, 3, 'p'));

    const std::string png = dir.write("b.bin", test::fixture_bytes("poster_300x450.png"));
    std::optional<Thumbnail> t = load_poster_file(png);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 118u);
    EXPECT_EQ(t->height, 158u);
    const std::string rewritten = read_file(png).value();
    EXPECT_EQ(rewritten.size(), 74588u);  // 12 + 4 × 118 × 158
    // The rewritten file decodes to the same thumbnail that load returned.
    EXPECT_EQ(decode_thm3(rewritten), t);
    // The conversion's temporary sibling swaps ".bin" for ".tmp" and is gone afterwards.
    EXPECT_FALSE(path_exists(dir.file("b.tmp")));

    const std::string junk = dir.write("c.bin", "<html>");
    EXPECT_FALSE(load_poster_file(junk));
    EXPECT_TRUE(path_exists(junk));  // deleting is the caller's business
    EXPECT_FALSE(load_poster_file(dir.file("missing.bin")));
}

TEST(PosterFiles, SaveGoesThroughTheTemporarySibling) {
    TempDir dir;
    save_thumbnail(dir.file("x.bin"), small_thumbnail(1, 1, 9));
    // A 1 × 1 header followed by one RGBA pixel of 9s.
    EXPECT_EQ(read_file(dir.file("x.bin")), thm3_header(1, 1) + std::string(4, '\x09'));
    EXPECT_FALSE(path_exists(dir.file("x.tmp")));
    save_thumbnail(dir.file("no-such-dir/y.bin"), small_thumbnail(1, 1, 9));  // ignored
}

TEST(PosterDownload, ExactArgumentsAndDecode) {
    // FakeCurl records each call's arguments; its output here is the WebP fixture, which
    // download_poster then decodes and scales.
    test::FakeCurl curl("cat '" + test::fixture_path("cinaro", "poster_1280x720.webp") + "'");
    std::optional<Thumbnail> t = download_poster("http://img.invalid/p.webp");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 118u);
    EXPECT_EQ(t->height, 158u);
    // Options come first and the URL last: TLS, redirects, a 6-second connect timeout, a 16-second
    // total limit and a browser agent string.
    EXPECT_EQ(curl.calls(), (std::vector<std::vector<std::string>>{
                                {"-k", "-s", "-L", "--tlsv1.2", "-A",
                                 "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "--connect-timeout", "6",
                                 "--max-time", "16", "http://img.invalid/p.webp"}}));
    EXPECT_FALSE(download_poster(""));
    // A URL starting with '-' could be read by curl as an option, and neither this nor the empty
    // URL leads to a call, so the count stays at one.
    EXPECT_FALSE(download_poster("-o/tmp/x"));
    EXPECT_EQ(curl.calls().size(), 1u);
}

TEST(PosterDownload, RealCurlFormatsAndFailures) {
    LocalServer server;
    for (const char* name : {"poster_600x900.jpg", "poster_300x450.png", "poster_1280x720.webp"}) {
        std::optional<Thumbnail> t = download_poster(server.base_url() + "/posters/" + name);
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->pixels.size(), 118u * 158u * 4u);
    }
    EXPECT_FALSE(download_poster(server.base_url() + "/posters/missing.jpg"));  // HTML page
    // An empty body fails too.
    EXPECT_FALSE(download_poster(server.base_url() + "/empty"));
}

TEST(PosterQueueOrder, FullQueueDropsTheBackJob) {
    PosterQueue queue;
    PendingUrls pending;
    const auto push = [&](const std::string& url, bool priority) {
        pending.urls.insert(url);
        push_poster_job(queue, pending, PosterJob{url, url + ".bin", std::nullopt}, priority);
    };
    push("p1", true);
    // One priority job plus 31 others plus one more priority job makes 33, the queue's limit in
    // these tests.
    for (int i = 0; i < 31; ++i) push(numbered("n", i), false);
    push("p2", true);
    ASSERT_EQ(queue.jobs.size(), 33u);
    EXPECT_EQ(queue.jobs.front().url, "p2");  // priority jobs newest first
    EXPECT_EQ(queue.jobs[1].url, "p1");
    EXPECT_EQ(queue.jobs[2].url, "n0");       // then the others oldest first

    push("n31", false);  // replaces the back job with itself
    EXPECT_EQ(queue.jobs.size(), 33u);
    EXPECT_EQ(queue.jobs.back().url, "n31");
    // The dropped job's URL leaves the pending set, so it can be asked for again.
    EXPECT_EQ(pending.urls.count("n30"), 0u);

    push("p3", true);  // drops the back job and goes to the front
    EXPECT_EQ(queue.jobs.size(), 33u);
    EXPECT_EQ(queue.jobs.front().url, "p3");
    EXPECT_EQ(queue.jobs.back().url, "n29");
    EXPECT_EQ(pending.urls.count("n31"), 0u);
    // The pending set stays exactly as large as the queue.
    EXPECT_EQ(pending.urls.size(), 33u);
}

TEST(PosterQueueOrder, OnlyPriorityJobsQueuedDropsTheOldest) {
    PosterQueue queue;
    PendingUrls pending;
    // 34 priority jobs go into 33 slots. Each new one goes to the front, so the back job, p0 (the
    // oldest), is the one dropped.
    for (int i = 0; i < 34; ++i) {
        const std::string url = numbered("p", i);
        pending.urls.insert(url);
        push_poster_job(queue, pending, PosterJob{url, "", std::nullopt}, true);
    }
    EXPECT_EQ(queue.jobs.front().url, "p33");
    EXPECT_EQ(queue.jobs.back().url, "p1");
    EXPECT_EQ(pending.urls.count("p0"), 0u);
}

TEST(CardPosterUrls, ThumbnailBackdropAndFallback) {
    const auto urls = [](std::string thumb, std::string backdrop) {
        Movie m;
        m.thumbnail = std::move(thumb);
        m.backdrop = std::move(backdrop);
        const CardPosterUrls u = card_poster_urls(m);
        return std::make_pair(u.url, u.fallback);
    };
    // The thumbnail is the URL and the backdrop its fallback. A fallback that is empty or equal to
    // the URL is dropped, and with no thumbnail the backdrop becomes the URL.
    EXPECT_EQ(urls("t", "b"), std::make_pair(std::string("t"), std::optional<std::string>("b")));
    EXPECT_EQ(urls("", "b"), std::make_pair(std::string("b"), std::optional<std::string>()));
    EXPECT_EQ(urls("t", "t"), std::make_pair(std::string("t"), std::optional<std::string>()));
    EXPECT_EQ(urls("t", ""), std::make_pair(std::string("t"), std::optional<std::string>()));
    EXPECT_EQ(urls("", ""), std::make_pair(std::string(""), std::optional<std::string>()));
}

struct GetPoster : ::testing::Test {
    TempDir cache;
    // Workers are held back so that the queue can be looked at; each takes at most one job.
    std::shared_ptr<CinaroService> paused_service(const std::string& base = "http://127.0.0.1:1") {
        auto s = CinaroService::create(base, cache.path());
        // Set before any job is queued, so each worker holds the first job it takes.
        s->paused->store(true, std::memory_order_release);
        return s;
    }
};

TEST_F(GetPoster, EmptyUrls) {
    auto s = paused_service();
    // An empty URL with no usable fallback queues nothing.
    EXPECT_FALSE(get_poster(*s, "", std::nullopt, false));
    EXPECT_FALSE(get_poster(*s, "", "", false));
    {
        std::lock_guard lock(s->pending_urls->mutex);
        EXPECT_TRUE(s->pending_urls->urls.empty());
    }
    EXPECT_FALSE(get_poster(*s, "", "http://127.0.0.1:1/img/b.jpg", false));
    EXPECT_TRUE(is_pending(*s, "http://127.0.0.1:1/img/b.jpg"));  // the fallback became the URL
    // Cleared at the end so that held jobs can proceed.
    s->paused->store(false);
}

TEST_F(GetPoster, MemoryThenFilesThenQueue) {
    auto s = paused_service();
    {
        std::lock_guard lock(s->thumbnail_cache->mutex);
        s->thumbnail_cache->entries["http://127.0.0.1:1/img/mem-fallback"] =
            std::make_shared<const Thumbnail>(small_thumbnail(1, 1, 1));
    }
    // The fallback's memory entry answers at once, although the primary URL is found nowhere.
    EXPECT_EQ(contents(get_poster(*s, "http://127.0.0.1:1/img/none", "http://127.0.0.1:1/img/mem-fallback", false)), small_thumbnail(1, 1, 1));

    // A THM3 file of the URL is loaded and cached.
    save_thumbnail(poster_path(s->posters_dir, "http://127.0.0.1:1/img/disk"), small_thumbnail(2, 2, 2));
    EXPECT_EQ(contents(get_poster(*s, "http://127.0.0.1:1/img/disk", std::nullopt, false)), small_thumbnail(2, 2, 2));
    EXPECT_TRUE(in_cache(*s, "http://127.0.0.1:1/img/disk"));

    // The fallback's file is cached under both URLs.
    save_thumbnail(poster_path(s->posters_dir, "http://127.0.0.1:1/img/fb"), small_thumbnail(3, 3, 3));
    EXPECT_EQ(contents(get_poster(*s, "http://127.0.0.1:1/img/primary", "http://127.0.0.1:1/img/fb", false)), small_thumbnail(3, 3, 3));
    EXPECT_TRUE(in_cache(*s, "http://127.0.0.1:1/img/primary"));
    EXPECT_TRUE(in_cache(*s, "http://127.0.0.1:1/img/fb"));
    // Four entries: mem-fallback, disk, primary and fb.
    EXPECT_EQ(cached_poster_count(*s->thumbnail_cache), 4u);

    // A file that does not decode is deleted silently and the URL queued, once.
    const std::string bad = poster_path(s->posters_dir, "http://127.0.0.1:1/img/bad");
    ASSERT_TRUE(write_file(bad, "<html>"));
    EXPECT_FALSE(get_poster(*s, "http://127.0.0.1:1/img/bad", std::nullopt, false));
    EXPECT_FALSE(path_exists(bad));
    EXPECT_TRUE(is_pending(*s, "http://127.0.0.1:1/img/bad"));
    ASSERT_TRUE(eventually([&] { return queued(*s) == 0; }));  // a paused worker holds the job
    // The URL is still pending, so asking again neither queues it a second time nor touches the
    // files.
    EXPECT_FALSE(get_poster(*s, "http://127.0.0.1:1/img/bad", std::nullopt, false));
    EXPECT_EQ(queued(*s), 0u);
    s->paused->store(false);
}

TEST_F(GetPoster, RecentFailureHoldsTheUrlBackForFiveSeconds) {
    auto s = paused_service();
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(s->failed_at->mutex);
        // 4900 ms ago is inside the five-second hold and 5100 ms just outside it.
        s->failed_at->at["http://127.0.0.1:1/img/recent"] = now - milliseconds(4900);
        s->failed_at->at["http://127.0.0.1:1/img/old"] = now - milliseconds(5100);
        s->failed_at->at["http://127.0.0.1:1/img/fb-failed"] = now;
    }
    EXPECT_FALSE(get_poster(*s, "http://127.0.0.1:1/img/recent", std::nullopt, true));
    EXPECT_FALSE(is_pending(*s, "http://127.0.0.1:1/img/recent"));
    EXPECT_FALSE(get_poster(*s, "http://127.0.0.1:1/img/old", std::nullopt, true));
    EXPECT_TRUE(is_pending(*s, "http://127.0.0.1:1/img/old"));
    // Only the URL's own failure time counts, not the fallback's.
    EXPECT_FALSE(get_poster(*s, "http://127.0.0.1:1/img/fresh", "http://127.0.0.1:1/img/fb-failed", true));
    EXPECT_TRUE(is_pending(*s, "http://127.0.0.1:1/img/fresh"));
    s->paused->store(false);
}

TEST_F(GetPoster, FullQueueThroughRequests) {
    auto s = paused_service();
    // Each paused worker takes one job and holds it; only then is the queue filled, so that no worker
    // can take a job from it during the checks below.
    for (int i = 0; i < 2; ++i) (void)get_poster(*s, numbered("http://127.0.0.1:1/img/", i), std::nullopt, false);
    ASSERT_TRUE(eventually([&] { return queued(*s) == 0; }));
    // URLs 2 to 34 fill the queue to 33 while both workers hold their jobs.
    for (int i = 2; i < 35; ++i) (void)get_poster(*s, numbered("http://127.0.0.1:1/img/", i), std::nullopt, false);
    ASSERT_EQ(queued(*s), 33u);
    (void)get_poster(*s, "http://127.0.0.1:1/img/new", std::nullopt, false);
    // A normal push on a full queue replaces the back job, so "new" takes the place of 34 and 34
    // leaves the pending set.
    EXPECT_EQ(queued(*s), 33u);
    EXPECT_FALSE(is_pending(*s, "http://127.0.0.1:1/img/34"));
    (void)get_poster(*s, "http://127.0.0.1:1/img/34", std::nullopt, true);  // the dropped URL can be asked for again
    EXPECT_TRUE(is_pending(*s, "http://127.0.0.1:1/img/34"));
    // The priority push then dropped the back job, "new", and freed its URL.
    EXPECT_FALSE(is_pending(*s, "http://127.0.0.1:1/img/new"));
    {
        std::lock_guard lock(s->queue->mutex);
        EXPECT_EQ(s->queue->jobs.front().url, "http://127.0.0.1:1/img/34");
    }
    s->paused->store(false);
}

TEST_F(GetPoster, WorkersDownloadAndSaveWithFallback) {
    LocalServer server;
    auto s = CinaroService::create(server.base_url(), cache.path());
    StderrCapture err;
    const std::string primary = server.base_url() + "/posters/missing.jpg";
    const std::string fallback = server.base_url() + "/posters/poster_300x450.png";
    // The primary is missing on the server, so the worker uses the fallback. Both URLs get the
    // thumbnail in memory, but the file is saved only under the primary's name.
    EXPECT_FALSE(get_poster(*s, primary, fallback, true));
    // A URL leaves the pending set only when its job is finished.
    ASSERT_TRUE(eventually([&] { return !is_pending(*s, primary); }));
    EXPECT_TRUE(in_cache(*s, primary));
    EXPECT_TRUE(in_cache(*s, fallback));
    // 74588 bytes is a 118 × 158 THM3 file.
    EXPECT_EQ(read_file(poster_path(s->posters_dir, primary)).value_or("").size(), 74588u);
    EXPECT_FALSE(path_exists(poster_path(s->posters_dir, fallback)));
    const auto lines = err.lines("[Worker");
    EXPECT_TRUE(logged(lines, "] Primary URL failed (" + primary + "), attempting fallback: " + fallback));
    EXPECT_TRUE(logged(lines, "] Cached & saved pristine thumbnail (118x158) for: " + primary));
    // Now answered from memory.
    SharedThumbnail t = get_poster(*s, primary, fallback, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 118u);
}

TEST_F(GetPoster, BothDownloadsFailing) {
    LocalServer server;
    auto s = CinaroService::create(server.base_url(), cache.path());
    StderrCapture err;
    const std::string a = server.base_url() + "/posters/missing-a.jpg";
    const std::string b = server.base_url() + "/posters/missing-b.jpg";
    (void)get_poster(*s, a, b, false);
    ASSERT_TRUE(eventually([&] { return !is_pending(*s, a); }));
    // One request each for the URL and its fallback.
    EXPECT_EQ(server.requests().size(), 2u);
    for (const std::string& url : {a, b}) {
        // Both URLs failed within the last five seconds, so neither is queued again.
        EXPECT_FALSE(get_poster(*s, url, std::nullopt, false));
        EXPECT_FALSE(is_pending(*s, url));
    }
    EXPECT_TRUE(logged(err.lines("[Worker"), "] Image download failed for: " + a));
    EXPECT_EQ(server.requests().size(), 2u);  // nothing asked again within the 5 seconds
}

TEST_F(GetPoster, PauseHoldsTheTakenJobUntilCleared) {
    LocalServer server;
    auto s = paused_service(server.base_url());
    const std::string url = server.base_url() + "/posters/poster_600x900.jpg";
    (void)get_poster(*s, url, std::nullopt, true);
    ASSERT_TRUE(eventually([&] { return queued(*s) == 0; }));  // taken by a worker
    // 700 ms spans more than two of the worker's 300 ms looks at the flag, and the held job must
    // still not have been fetched.
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(is_pending(*s, url));
    const auto cleared = std::chrono::steady_clock::now();
    s->paused->store(false, std::memory_order_release);
    ASSERT_TRUE(eventually([&] { return in_cache(*s, url); }));
    // The worker looks at the flag every 300 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - cleared, milliseconds(5000));
    EXPECT_EQ(server.requests().size(), 1u);
}

// Shared pieces of a worker pair run by the test itself, so that it can join them.
struct Workers {
    // Each piece is shared so that the worker threads and the test hold the same objects.
    std::shared_ptr<PosterQueue> queue = std::make_shared<PosterQueue>();
    std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<ThumbnailCache> cache = std::make_shared<ThumbnailCache>();
    std::shared_ptr<PendingUrls> pending = std::make_shared<PendingUrls>();
    std::shared_ptr<FailureTimes> failed = std::make_shared<FailureTimes>();
    std::vector<std::thread> threads;

    // Each thread captures `this`, so the Workers object must outlive it, which the destructor
    // ensures by joining.
    void start(int count) {
        for (int n = 0; n < count; ++n)
            threads.emplace_back([this, n] { poster_worker(queue, paused, cache, pending, failed, n); });
    }
    void push(PosterJob job) {
        {
            std::lock_guard lock(pending->mutex);
            // The URL enters the pending set before the push, as in the queue tests; a job dropped
            // from a full queue takes its URL out again.
            pending->urls.insert(job.url);
        }
        push_poster_job(*queue, *pending, std::move(job), false);
    }
    void shut_down_and_join() {
        {
            // The flag is set under the queue mutex and every worker is notified, so idle waiters
            // wake and see it.
            std::lock_guard lock(queue->mutex);
            queue->shutdown = true;
            queue->wake.notify_all();
        }
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
    ~Workers() {
        // Joins if the test did not, so no thread is left using `this` after destruction.
        if (!threads.empty()) shut_down_and_join();
    }
};

TEST(PosterWorker, JobIsDroppedWhenThePauseReturnsDuringTheFileCheck) {
    LocalServer server;
    TempDir dir;
    // The job's "poster file" is a FIFO: the worker's file check blocks in open() until this test
    // opens the other end, which lets the test set the pause flag at exactly that moment.
    const std::string fifo = dir.file("job.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Workers w;
    // Paused first, so the worker takes the job and then waits.
    w.paused->store(true);
    w.start(1);
    const std::string url = server.base_url() + "/posters/poster_600x900.jpg";
    StderrCapture err;
    w.push(PosterJob{url, fifo, std::nullopt});
    // Gives the worker time to take the job and start waiting.
    std::this_thread::sleep_for(milliseconds(400));
    w.paused->store(false, std::memory_order_release);
    int fd = -1;
    // A non-blocking write-open of a FIFO succeeds only once a reader has it open, that is, once
    // the worker is inside open().
    ASSERT_TRUE(eventually([&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    // The pause comes back while the worker is blocked in that open.
    w.paused->store(true, std::memory_order_release);
    // "junk" is no thumbnail, so the file check fails and the file is treated as corrupt.
    ASSERT_EQ(::write(fd, "junk", 4), 4);
    ::close(fd);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(w.pending->mutex);
        return w.pending->urls.empty();
    }));
    EXPECT_FALSE(path_exists(fifo));  // removed as a corrupted cache file
    // With the pause back, the job ends after the file check and nothing is downloaded.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(w.cache->entries.empty());
    EXPECT_TRUE(logged(err.lines("[Worker 0]"), "[Worker 0] Corrupted disk cache removed: " + fifo));
    w.shut_down_and_join();
}

TEST(PosterWorker, QueuedJobsAreWorkedOffBeforeTheWorkersEnd) {
    TempDir dir;
    Workers w;
    for (int i = 0; i < 4; ++i) {
        const std::string path = dir.file(numbered("", i) + ".bin");
        save_thumbnail(path, small_thumbnail(1, 1, static_cast<uint8_t>(i)));
        // Each job also has a fallback URL, f0 to f3.
        w.push(PosterJob{numbered("u", i), path, numbered("f", i)});
    }
    {
        std::lock_guard lock(w.queue->mutex);
        w.queue->shutdown = true;  // shut down before any worker has run
    }
    // Workers started after shutdown still take every queued job before they end.
    w.start(2);
    w.shut_down_and_join();  // returns: both workers ended
    EXPECT_EQ(w.cache->entries.size(), 8u);  // under each URL and its fallback
    EXPECT_EQ(*w.cache->entries.at("f3"), small_thumbnail(1, 1, 3));
    EXPECT_EQ(w.cache->entries.at("f3"), w.cache->entries.at("u3"));  // one thumbnail, held twice
    EXPECT_TRUE(w.pending->urls.empty());
}

// Readers keep the thumbnail they were given while the workers replace the entry under its URL:
// what a reader holds never changes, and every thumbnail it gets is whole.
TEST(PosterWorker, HeldThumbnailsStayWholeWhileTheEntryIsReplaced) {
    TempDir dir;
    Workers w;
    // A bare service wired to the Workers' shared pieces, so that get_cached_poster sees what the
    // workers store.
    CinaroService s;
    s.thumbnail_cache = w.cache;
    s.pending_urls = w.pending;
    s.failed_at = w.failed;
    s.paused = w.paused;
    s.queue = w.queue;
    s.posters_dir = dir.path();
    constexpr int kJobs = 60;
    // Each of the 60 files has a single fill value, so a thumbnail mixing two writes would show
    // unequal bytes.
    for (int i = 0; i < kJobs; ++i) save_thumbnail(dir.file(numbered("", i) + ".bin"), small_thumbnail(16, 8, static_cast<uint8_t>(i)));
    w.start(2);
    std::vector<SharedThumbnail> held;
    const auto read_one = [&] {
        // Each read keeps the shared pointer it got, which keeps that thumbnail alive after the
        // entry under "u" is replaced.
        SharedThumbnail t = get_cached_poster(s, "u", std::nullopt);
        if (!t) return;
        ASSERT_EQ(t->pixels.size(), 16u * 8 * 4);
        EXPECT_TRUE(std::all_of(t->pixels.begin(), t->pixels.end(), [&](uint8_t b) { return b == t->pixels[0]; }));
        held.push_back(std::move(t));
    };
    for (int i = 0; i < kJobs; ++i) {
        w.push(PosterJob{"u", dir.file(numbered("", i) + ".bin"), std::nullopt});
        read_one();
    }
    while (queued(s) != 0 || is_pending(s, "u")) read_one();
    w.shut_down_and_join();
    // One last read after the workers have ended.
    read_one();
    ASSERT_FALSE(held.empty());
    for (const SharedThumbnail& t : held) {
        EXPECT_TRUE(std::all_of(t->pixels.begin(), t->pixels.end(), [&](uint8_t b) { return b == t->pixels[0]; }));
    }
}

TEST(PosterWorker, IdleWorkersEndAtOnceOnShutdown) {
    Workers w;
    w.start(2);
    // Gives the workers time to start waiting on the empty queue.
    std::this_thread::sleep_for(milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    w.shut_down_and_join();
    // Ending must come from the shutdown wake-up, well under three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
}

}  // namespace
}  // namespace zr
