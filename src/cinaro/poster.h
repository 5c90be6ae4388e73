// Poster thumbnails: the memory cache, the THM3 files on the SD card and the download queue that
// the two poster workers work off. The interface asks with `get_poster`, which answers at once from
// memory or from a file, or queues a download and answers nothing; the main loop notices the
// workers' results only through `cached_poster_count`.
//
//   auto [url, fallback] = card_poster_urls(movie);
//   if (SharedThumbnail t = get_poster(*service, url, fallback, /*priority=*/true)) draw(*t);
//
// Threads: `get_poster` runs on the main thread; `poster_worker` is the body of the two worker
// threads; `load_poster_file`, `save_thumbnail` and `download_poster` may run anywhere. Each shared
// map, the pending set and the queue has its own mutex. Locks nest in two places only, always with
// the pending set taken last: queue then pending set (a full queue dropping its back job), and
// thumbnail cache then pending set (a worker that found its job's file on disk). No lock is held
// during a download, a file operation or a decode.
//
// The memory cache hands out shared references, not copies: a thumbnail is made whole before it
// is inserted and never changed afterwards (an entry is only ever replaced by a new thumbnail),
// and the reference is copied while the cache lock is held. So a caller reads its thumbnail's
// pixels without any lock, on any thread, for as long as it keeps the reference, even when a
// worker replaces the entry meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "cinaro/image.h"
#include "cinaro/records.h"

namespace zr {

struct CinaroService;

// A cached poster: immutable once made, shared by the cache and whoever drew or asked for it.
using SharedThumbnail = std::shared_ptr<const Thumbnail>;

// Decoded posters by image URL; entries are added or replaced, never removed. A poster found under
// a URL and its fallback is one thumbnail held twice.
struct ThumbnailCache {
    std::mutex mutex;
    std::unordered_map<std::string, SharedThumbnail> entries;
};

// URLs that are queued or being downloaded: at most one job per URL.
struct PendingUrls {
    std::mutex mutex;
    std::unordered_set<std::string> urls;
};

// When each URL last failed to download, on the monotonic clock.
struct FailureTimes {
    std::mutex mutex;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> at;
};

struct PosterJob {
    std::string url;
    std::string path;  // the poster file of `url`, where the thumbnail is stored
    std::optional<std::string> fallback_url;
};

// The download queue: priority jobs at the front (newest first), the others behind them in the
// order they came. `mutex` guards `jobs` and `shutdown`; workers wait on `wake` while it is empty.
struct PosterQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<PosterJob> jobs;
    bool shutdown = false;
};

inline constexpr size_t kPosterQueueLimit = 33;
inline constexpr std::chrono::seconds kPosterRetryDelay{5};

// Standard 64-bit FNV-1a.
uint64_t fnv1a64(std::string_view bytes);

// `posters_dir`/"{fnv1a64(url) as 16 lower-case hex digits}.bin".
std::string poster_path(std::string_view posters_dir, std::string_view url);

// THM3 file bytes: "THM3", width and height as little-endian u32, then the RGBA pixels.
std::string encode_thm3(const Thumbnail& t);
// The thumbnail that `bytes` hold when they are a valid THM3 file (length exactly 12 + 4·w·h).
std::optional<Thumbnail> decode_thm3(std::string_view bytes);

// Reads a poster file: a THM3 file as it stands, any other decodable image through the thumbnail
// rule, rewritten in place as THM3. Nothing for an unreadable or undecodable file, which is left
// for the caller to delete.
std::optional<Thumbnail> load_poster_file(const std::string& path);

// Writes `t` as THM3 through the temporary sibling ("tmp" extension) and a rename; errors ignored.
void save_thumbnail(const std::string& path, const Thumbnail& t);

// One curl request for `url`, decoded and scaled to 118 × 158; nothing on any failure. No log.
std::optional<Thumbnail> download_poster(std::string_view url);

// Queues `job` (whose URL is already pending): at the front with `priority`, else at the back.
// A full queue first drops its back job and unpends that job's URL. Wakes one worker.
void push_poster_job(PosterQueue& queue, PendingUrls& pending, PosterJob job, bool priority);

// The poster for `url` (or, when `url` is empty, for `fallback`) from memory or from its file;
// otherwise queues a download unless one is pending or the URL failed less than 5 s ago, and
// answers nothing (a null reference). Main thread.
SharedThumbnail get_poster(const CinaroService& service, std::string_view url,
                           std::optional<std::string_view> fallback, bool priority);

// The poster for `url` (or for `fallback` when `url` is empty) from memory, else from the poster
// file of `url`, else from that of `fallback`; a thumbnail read from a file joins the memory cache
// and an unreadable poster file is deleted. Never queues a download, never looks at the failure
// times and never marks a URL as pending: the renderer's lookup for rows far from the selected one.
// Main thread. Nothing is a null reference.
SharedThumbnail get_cached_poster(const CinaroService& service, std::string_view url,
                                  std::optional<std::string_view> fallback);

// Body of poster worker `n`: works off the queue until it is shut down and empty.
void poster_worker(std::shared_ptr<PosterQueue> queue, std::shared_ptr<std::atomic<bool>> paused,
                   std::shared_ptr<ThumbnailCache> thumbnail_cache, std::shared_ptr<PendingUrls> pending_urls,
                   std::shared_ptr<FailureTimes> failed_at, int n);

// The URL a card asks for and its fallback.
struct CardPosterUrls {
    std::string url;
    std::optional<std::string> fallback;
};
// A movie card: `thumbnail`, else `backdrop`; `backdrop` as fallback only when both are set and differ.
CardPosterUrls card_poster_urls(const Movie& movie);

}  // namespace zr
