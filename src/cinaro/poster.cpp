#include "cinaro/poster.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cinaro/curl.h"
#include "cinaro/service.h"
#include "common/log.h"
#include "common/text.h"

namespace zr {

namespace {

constexpr std::string_view kThm3Magic = "THM3";
constexpr size_t kThm3Header = 12;

void put_u32le(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t get_u32le(std::string_view in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[at + static_cast<size_t>(i)])} << (8 * i);
    return v;
}

void unpend(PendingUrls& pending, const std::string& url) {
    std::lock_guard lock(pending.mutex);
    pending.urls.erase(url);
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

// Steps of get_poster -----------------------------------------------------------------------------

// The reference is copied under the lock; the thumbnail it points to is never changed.
SharedThumbnail cached(ThumbnailCache& cache, const std::string& url, const std::optional<std::string>& fallback) {
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(url);
    if (it == cache.entries.end() && fallback) it = cache.entries.find(*fallback);
    if (it == cache.entries.end()) return nullptr;
    return it->second;
}

bool failed_recently(FailureTimes& failed, const std::string& url) {
    std::lock_guard lock(failed.mutex);
    auto it = failed.at.find(url);
    // On the monotonic clock "now" never precedes a stored time; if it did, that counts as recent.
    return it != failed.at.end() && std::chrono::steady_clock::now() - it->second < kPosterRetryDelay;
}

// The thumbnail of a poster file that is on disk, cached under `keys`; a bad file is deleted.
SharedThumbnail from_file(ThumbnailCache& cache, const std::string& path,
                          std::initializer_list<const std::string*> keys) {
    if (!path_exists(path)) return nullptr;
    std::optional<Thumbnail> loaded = load_poster_file(path);
    if (!loaded) {
        remove_file(path);
        return nullptr;
    }
    SharedThumbnail t = std::make_shared<const Thumbnail>(std::move(*loaded));
    std::lock_guard lock(cache.mutex);
    for (const std::string* k : keys) cache.entries.insert_or_assign(*k, t);
    return t;
}

// Steps of poster_worker --------------------------------------------------------------------------

std::optional<PosterJob> take_job(PosterQueue& queue) {
    std::unique_lock lock(queue.mutex);
    queue.wake.wait(lock, [&] { return !queue.jobs.empty() || queue.shutdown; });
    if (queue.jobs.empty()) return std::nullopt;  // shut down and worked off
    PosterJob job = std::move(queue.jobs.front());
    queue.jobs.pop_front();
    return job;
}

void cache_under_job(ThumbnailCache& cache, const PosterJob& job, const SharedThumbnail& t) {
    cache.entries.insert_or_assign(job.url, t);
    if (job.fallback_url) cache.entries.insert_or_assign(*job.fallback_url, t);
}

std::string worker_tag(int n) { return "[Worker " + std::to_string(n) + "] "; }

// The job's file is already there: cache it and finish the job. A bad file is deleted.
bool finish_from_disk(ThumbnailCache& cache, PendingUrls& pending, const PosterJob& job, int n) {
    if (!path_exists(job.path)) return false;
    if (std::optional<Thumbnail> t = load_poster_file(job.path)) {
        const SharedThumbnail shared = std::make_shared<const Thumbnail>(std::move(*t));
        std::lock_guard lock(cache.mutex);
        cache_under_job(cache, job, shared);
        unpend(pending, job.url);  // the cache lock is still held: cache, then pending set
        return true;
    }
    log_line(worker_tag(n) + "Corrupted disk cache removed: " + job.path);
    remove_file(job.path);
    return false;
}

void download_job(ThumbnailCache& cache, FailureTimes& failed, const PosterJob& job, int n) {
    std::optional<Thumbnail> t = download_poster(job.url);
    if (!t && job.fallback_url && !job.fallback_url->empty() && *job.fallback_url != job.url) {
        log_line(worker_tag(n) + "Primary URL failed (" + job.url + "), attempting fallback: " + *job.fallback_url);
        t = download_poster(*job.fallback_url);
    }
    if (t) {
        save_thumbnail(job.path, *t);  // the primary URL's file, also for a fallback image
        const SharedThumbnail shared = std::make_shared<const Thumbnail>(std::move(*t));
        {
            std::lock_guard lock(cache.mutex);
            cache_under_job(cache, job, shared);
        }
        log_line(worker_tag(n) + "Cached & saved pristine thumbnail (" + std::to_string(kThumbWidth) + "x" +
                 std::to_string(kThumbHeight) + ") for: " + job.url);
        return;
    }
    log_line(worker_tag(n) + "Image download failed for: " + job.url);
    {
        std::lock_guard lock(failed.mutex);
        failed.at.insert_or_assign(job.url, std::chrono::steady_clock::now());
    }
    if (job.fallback_url) {
        std::lock_guard lock(failed.mutex);
        failed.at.insert_or_assign(*job.fallback_url, std::chrono::steady_clock::now());
    }
}

}  // namespace

uint64_t fnv1a64(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string poster_path(std::string_view posters_dir, std::string_view url) {
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".bin", fnv1a64(url));
    std::string path(posters_dir);
    path += '/';
    path += name;
    return path;
}

std::string encode_thm3(const Thumbnail& t) {
    std::string out;
    out.reserve(kThm3Header + t.pixels.size());
    out.append(kThm3Magic);
    put_u32le(out, t.width);
    put_u32le(out, t.height);
    out.append(reinterpret_cast<const char*>(t.pixels.data()), t.pixels.size());
    return out;
}

std::optional<Thumbnail> decode_thm3(std::string_view bytes) {
    if (bytes.size() < kThm3Header || bytes.substr(0, 4) != kThm3Magic) return std::nullopt;
    const uint32_t w = get_u32le(bytes, 4), h = get_u32le(bytes, 8);
    // w·h fits in 64 bits, but 4·w·h may not: compare pixel counts instead of byte counts, so
    // that a header whose product wraps around can never match a short file.
    const uint64_t pixel_bytes = bytes.size() - kThm3Header;
    if (pixel_bytes % 4 != 0 || pixel_bytes / 4 != uint64_t{w} * uint64_t{h}) return std::nullopt;
    Thumbnail t;
    t.width = w;
    t.height = h;
    t.pixels.assign(bytes.begin() + kThm3Header, bytes.end());
    return t;
}

std::optional<Thumbnail> load_poster_file(const std::string& path) {
    std::optional<std::string> bytes = read_file(path);
    if (!bytes) return std::nullopt;
    if (std::optional<Thumbnail> t = decode_thm3(*bytes)) return t;
    std::optional<Thumbnail> image = decode_image(*bytes);
    if (!image) return std::nullopt;
    Thumbnail t = make_thumbnail(*image);
    save_thumbnail(path, t);  // an older cache file in another format becomes THM3
    return t;
}

void save_thumbnail(const std::string& path, const Thumbnail& t) {
    const std::string tmp = std::filesystem::path(path).replace_extension("tmp").string();
    if (!write_file(tmp, encode_thm3(t))) return;
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
}

std::optional<Thumbnail> download_poster(std::string_view url) {
    if (url.empty()) return std::nullopt;
    CurlReply r = curl_capture({"-k", "-s", "-L", "--tlsv1.2", "-A",
                                "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "--connect-timeout",
                                "6", "--max-time", "16"},
                               url);
    if (!r.ok()) return std::nullopt;
    std::optional<Thumbnail> image = decode_image(r.body);
    if (!image) return std::nullopt;
    return make_thumbnail(*image);
}

void push_poster_job(PosterQueue& queue, PendingUrls& pending, PosterJob job, bool priority) {
    std::lock_guard lock(queue.mutex);
    if (queue.jobs.size() >= kPosterQueueLimit) {
        unpend(pending, queue.jobs.back().url);  // the queue is still locked: queue, then pending set
        queue.jobs.pop_back();
    }
    if (priority) queue.jobs.push_front(std::move(job));
    else queue.jobs.push_back(std::move(job));
    queue.wake.notify_one();
}

namespace {

// The URL a card's poster is kept under: `url`, or the fallback when `url` is empty (which then
// has no fallback of its own). Nothing when neither names a poster.
bool poster_key(std::string_view url_in, std::optional<std::string_view> fallback_in, std::string& url,
                std::optional<std::string>& fallback) {
    url.assign(url_in);
    if (fallback_in) fallback.emplace(*fallback_in);
    if (!url.empty()) return true;
    if (!fallback || fallback->empty()) return false;
    url = std::move(*fallback);
    fallback.reset();
    return true;
}

// The poster file of `url`, else that of the fallback (cached under both URLs).
SharedThumbnail from_files(const CinaroService& service, const std::string& url,
                           const std::optional<std::string>& fallback) {
    if (auto t = from_file(*service.thumbnail_cache, poster_path(service.posters_dir, url), {&url})) return t;
    if (!fallback) return nullptr;
    return from_file(*service.thumbnail_cache, poster_path(service.posters_dir, *fallback), {&url, &*fallback});
}

}  // namespace

SharedThumbnail get_poster(const CinaroService& service, std::string_view url_in,
                           std::optional<std::string_view> fallback_in, bool priority) {
    std::string url;
    std::optional<std::string> fallback;
    if (!poster_key(url_in, fallback_in, url, fallback)) return nullptr;
    if (SharedThumbnail t = cached(*service.thumbnail_cache, url, fallback)) return t;
    if (failed_recently(*service.failed_at, url)) return nullptr;
    if (SharedThumbnail t = from_files(service, url, fallback)) return t;
    {
        std::lock_guard lock(service.pending_urls->mutex);
        if (!service.pending_urls->urls.insert(url).second) return nullptr;
    }
    const std::string path = poster_path(service.posters_dir, url);
    push_poster_job(*service.queue, *service.pending_urls, PosterJob{url, path, fallback}, priority);
    return nullptr;
}

SharedThumbnail get_cached_poster(const CinaroService& service, std::string_view url_in,
                                  std::optional<std::string_view> fallback_in) {
    std::string url;
    std::optional<std::string> fallback;
    if (!poster_key(url_in, fallback_in, url, fallback)) return nullptr;
    if (SharedThumbnail t = cached(*service.thumbnail_cache, url, fallback)) return t;
    return from_files(service, url, fallback);
}

void poster_worker(std::shared_ptr<PosterQueue> queue, std::shared_ptr<std::atomic<bool>> paused,
                   std::shared_ptr<ThumbnailCache> thumbnail_cache, std::shared_ptr<PendingUrls> pending_urls,
                   std::shared_ptr<FailureTimes> failed_at, int n) {
    log_line(worker_tag(n) + "Started background image download worker");
    while (std::optional<PosterJob> job = take_job(*queue)) {
        // A video is playing: hold the job, leave the queue alone and let the player have the
        // network and the processor.
        while (paused->load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (finish_from_disk(*thumbnail_cache, *pending_urls, *job, n)) continue;
        if (paused->load(std::memory_order_acquire)) {
            unpend(*pending_urls, job->url);  // dropped; a later request queues it anew
            continue;
        }
        download_job(*thumbnail_cache, *failed_at, *job, n);
        unpend(*pending_urls, job->url);
    }
}

CardPosterUrls card_poster_urls(const Movie& movie) {
    CardPosterUrls r;
    r.url = movie.thumbnail.empty() ? movie.backdrop : movie.thumbnail;
    if (!movie.thumbnail.empty() && !movie.backdrop.empty() && movie.thumbnail != movie.backdrop)
        r.fallback = movie.backdrop;
    return r;
}

}  // namespace zr
