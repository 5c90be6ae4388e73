// The catalogue service: the one shared object of the catalogue subsystem, and its backend client.
// It holds the backend's base address, the two cache folders, the memory caches and the poster
// download queue shared with the two poster workers, and the pause flag that holds back poster
// downloads while a video plays.
//
//   std::shared_ptr<CinaroService> service = CinaroService::create();   // starts the workers
//   std::vector<Movie> home = fetch_home(*service, std::nullopt);        // samples when offline
//   std::optional<MovieDetail> d = fetch_detail(*service, movie.slug);   // disk cache, then network
//   service->paused->store(true, std::memory_order_release);            // around a playback
//
// The service is shared by reference counting (the main thread, the category prefetch thread);
// when the last handle goes, the queue is shut down and the workers end once it is empty. The
// workers hold their own references to the shared pieces, never to the service. `fetch_home` may
// run on any thread; `fetch_detail` writes detail files and runs on the main thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cinaro/poster.h"
#include "cinaro/records.h"

namespace zr {

// The category lists by slug (main thread in practice, guarded anyway).
struct CategoryCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<Movie>> lists;
};

// The real pause between two attempts of a request.
void sleep_between_attempts(std::chrono::milliseconds pause);

// A service made by its default constructor has empty caches and queue and no poster workers:
// queued jobs stay queued (tests and benchmarks use it so).
struct CinaroService {
    std::shared_ptr<ThumbnailCache> thumbnail_cache = std::make_shared<ThumbnailCache>();
    std::shared_ptr<CategoryCache> category_cache = std::make_shared<CategoryCache>();
    std::shared_ptr<PendingUrls> pending_urls = std::make_shared<PendingUrls>();
    std::shared_ptr<FailureTimes> failed_at = std::make_shared<FailureTimes>();
    // Written with release, read with acquire.
    std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
    std::string posters_dir;
    std::string details_dir;
    std::string base_url;  // scheme and host, no trailing "/"
    std::shared_ptr<PosterQueue> queue = std::make_shared<PosterQueue>();
    // The pause between two attempts of a request: a real sleep; tests count the pauses instead.
    std::function<void(std::chrono::milliseconds)> retry_pause = sleep_between_attempts;

    // The console's service: the compiled-in backend, and the cache root inside the app folder
    // when that folder exists, else the relative "cache".
    static std::shared_ptr<CinaroService> create();
    // The same on another backend (the test program points it at a loopback server).
    static std::shared_ptr<CinaroService> create(std::string base_url);
    // A service on the given backend and cache root (tests point these at a loopback server and a
    // temporary folder). Creates the two cache folders and starts the two poster workers.
    static std::shared_ptr<CinaroService> create(std::string base_url, std::string cache_root);

    CinaroService() = default;
    CinaroService(const CinaroService&) = delete;
    CinaroService& operator=(const CinaroService&) = delete;
    // Shuts the queue down and wakes every worker.
    ~CinaroService();
};

// The home list, or the category list of `category`: two attempts with an 800 ms pause between
// them, then the three sample titles. An empty list from the backend is returned as it is.
std::vector<Movie> fetch_home(const CinaroService& service, std::optional<std::string_view> category);

// The detail of `slug` from its file in `details_dir`, else from the backend in two attempts with a
// 400 ms pause; a fetched answer is stored byte for byte. Nothing when both attempts fail.
std::optional<MovieDetail> fetch_detail(const CinaroService& service, std::string_view slug);

// The three built-in sample titles.
std::vector<Movie> offline_movies();

// Number of thumbnails in memory (not the queue length); never falls.
size_t cached_poster_count(ThumbnailCache& thumbnail_cache);

}  // namespace zr
