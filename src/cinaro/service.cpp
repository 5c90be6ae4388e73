/*
 * Talks to the catalogue backend through curl and keeps a disk cache of detail answers. `create`
 * makes the cache folders and starts two poster workers that capture only the service's shared
 * pieces. `fetch_home` and `fetch_detail` each make up to two network attempts through
 * `list_attempt` or `detail_attempt`, calling the service's `retry_pause` only between the two
 * attempts. A list that fails both times falls back to `offline_movies`. A detail is first looked
 * up in its file under `details_dir`, and a fetched detail's raw body is written there only after
 * it parses.
 */
#include "cinaro/service.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "cinaro/curl.h"
#include "common/config.h"
#include "common/log.h"
#include "common/text.h"
#include "common/thread.h"

namespace zr {

namespace {

// Arguments for curl on list requests: it runs silently, follows redirects and skips certificate
// checks, with each run capped at 6 s to connect and 12 s overall; curl also retries once inside
// each of the caller's attempts.
std::vector<std::string> list_request_options() {
    return {"-k", "-s", "-L", "--tlsv1.2", "-A", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)",
            "--connect-timeout", "6", "--max-time", "12", "--retry", "1", "-H", "Accept: application/json"};
}

// Detail requests get longer limits, 8 s and 15 s, and no curl-level retry, so the caller's two
// attempts are the only repeats.
std::vector<std::string> detail_request_options() {
    return {"-k", "-s", "-L", "--tlsv1.2", "-A", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)",
            "--connect-timeout", "8", "--max-time", "15", "-H", "Accept: application/json"};
}

// A slug names its detail file. One that is empty, holds "/" or NUL, or is "." or "..", would name
// a file outside the details folder (or none), so such a detail never touches the disk cache.
bool slug_is_file_name(std::string_view slug) {
    return !slug.empty() && slug != "." && slug != ".." && slug.find('/') == std::string_view::npos &&
           slug.find('\0') == std::string_view::npos;
}

// Every failure here counts as a miss: no file, an unreadable file or an unparseable file. The
// caller then falls through to the network, and a good answer from there rewrites the file.
std::optional<MovieDetail> detail_from_disk(const std::string& file, std::string_view slug) {
    if (!path_exists(file)) return std::nullopt;
    std::optional<std::string> bytes = read_file(file);
    if (!bytes) return std::nullopt;
    Result<MovieDetail> d = parse_movie_detail(*bytes);
    if (!d) return std::nullopt;
    log_line("[Cinaro] Instant disk cache hit for detail: '" + std::string(slug) + "'");
    return std::move(d).value();
}

// One network attempt for a detail; the raw answer is stored in `file` (when there is one).
std::optional<MovieDetail> detail_attempt(const std::string& url, const std::string* file, int attempt) {
    CurlReply r = curl_capture(detail_request_options(), url);
    if (r.outcome == CurlOutcome::StartFailed) return std::nullopt;
    if (r.outcome == CurlOutcome::Failed) {
        log_line("[Cinaro] Detail fetch attempt " + std::to_string(attempt) + " failed: status=" + r.text);
        return std::nullopt;
    }
    // Only a body that parses reaches the cache write below, so a broken answer never becomes a
    // later disk hit.
    Result<MovieDetail> d = parse_movie_detail(r.body);
    if (!d) {
        log_line("[Cinaro] JSON parse error for detail: " + d.error());
        return std::nullopt;
    }
    log_line("[Cinaro] Fetched detail for '" + d->title + "': " + std::to_string(d->episodes.size()) + " episodes");
    if (file != nullptr) (void)write_file(*file, r.body);  // a cache that cannot be written is no failure
    return std::move(d).value();
}

// One network attempt for a list.
std::optional<std::vector<Movie>> list_attempt(const std::string& url, int attempt) {
    CurlReply r = curl_capture(list_request_options(), url);
    if (r.outcome == CurlOutcome::StartFailed) {
        log_line("[Cinaro] Attempt " + std::to_string(attempt) + ": curl failed: " + r.text);
        return std::nullopt;
    }
    if (r.outcome == CurlOutcome::Failed) {
        log_line("[Cinaro] Attempt " + std::to_string(attempt) + ": curl returned code: " + r.text);
        return std::nullopt;
    }
    Result<std::vector<Movie>> list = parse_movie_list(r.body);
    if (!list) {
        log_line("[Cinaro] Failed to parse JSON response");
        return std::nullopt;
    }
    log_line("[Cinaro] Successfully fetched " + std::to_string(list->size()) + " movies.");
    return std::move(list).value();
}

// Builds one offline sample. The thumbnail is the poster host followed by `poster`, and every
// sample gets the same fixed year.
Movie sample(std::string id, std::string title, std::string slug, std::string_view poster, std::string quality,
             std::string time, std::string category) {
    Movie m;
    m.id = std::move(id);
    m.title = std::move(title);
    m.slug = std::move(slug);
    m.thumbnail = std::string(config::kPosterHostUrl) + std::string(poster);
    m.year = 2024;
    m.quality = std::move(quality);
    m.time = std::move(time);
    m.category = std::move(category);
    return m;
}

}  // namespace

std::shared_ptr<CinaroService> CinaroService::create() { return create(std::string(config::kBackendUrl)); }

std::shared_ptr<CinaroService> CinaroService::create(std::string base_url) {
    const std::string app_dir(config::kAppDir);
    // With the app folder missing, the cache sits under the working directory, e.g.
    // "cache/details".
    const std::string cache_root = path_exists(app_dir) ? app_dir + "/cache" : "cache";
    return create(std::move(base_url), cache_root);
}

std::shared_ptr<CinaroService> CinaroService::create(std::string base_url, std::string cache_root) {
    auto service = std::make_shared<CinaroService>();
    service->posters_dir = cache_root + "/posters";
    service->details_dir = cache_root + "/details";
    std::error_code ec;  // a folder that cannot be made just makes later cache writes fail
    std::filesystem::create_directories(service->posters_dir, ec);
    std::filesystem::create_directories(service->details_dir, ec);

    // Each worker captures copies of the shared pointers rather than the service. The last service
    // handle can therefore go while the workers still run, and its destructor can signal them.
    for (int n = 0; n < 2; ++n) {
        spawn_detached([queue = service->queue, paused = service->paused, cache = service->thumbnail_cache,
                        pending = service->pending_urls, failed = service->failed_at, n] {
            poster_worker(queue, paused, cache, pending, failed, n);
        });
    }
    service->base_url = std::move(base_url);
    return service;
}

CinaroService::~CinaroService() {
    if (!queue) return;
    // The flag is set under the queue mutex before notifying, so a worker that checks it under
    // that mutex before waiting either sees it or gets the wake-up.
    std::lock_guard lock(queue->mutex);
    queue->shutdown = true;
    queue->wake.notify_all();
}

void sleep_between_attempts(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

std::vector<Movie> fetch_home(const CinaroService& service, std::optional<std::string_view> category) {
    // Always the first page; the category, when given, is appended as it is.
    std::string url = service.base_url + "/api/videos/home?page=" + "1";
    if (category) url += "&category=" + std::string(*category);
    log_line("[Cinaro] Fetching home from: " + url);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (std::optional<std::vector<Movie>> list = list_attempt(url, attempt)) return std::move(*list);
        // The pause comes only between the two attempts and never after the last, so a total
        // failure costs one 800 ms pause before the samples are returned.
        if (attempt == 1) service.retry_pause(std::chrono::milliseconds(800));
    }
    log_line("[Cinaro] Falling back to curated offline movies.");
    return offline_movies();
}

std::optional<MovieDetail> fetch_detail(const CinaroService& service, std::string_view slug) {
    const bool cacheable = slug_is_file_name(slug);
    const std::string file = service.details_dir + "/" + std::string(slug) + ".json";
    if (cacheable) {
        if (std::optional<MovieDetail> d = detail_from_disk(file, slug)) return d;
    }
    const std::string url = service.base_url + "/api/videos/" + std::string(slug);
    log_line("[Cinaro] Fetching detail from network: " + url);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // An unfit slug passes no file, so its answer is fetched and returned but never stored.
        if (std::optional<MovieDetail> d = detail_attempt(url, cacheable ? &file : nullptr, attempt)) return d;
        if (attempt == 1) service.retry_pause(std::chrono::milliseconds(400));
    }
    return std::nullopt;
}

std::vector<Movie> offline_movies() {
    return {
        sample("squid-game", "Trò Chơi Con Mực (Phần 2)", "tro-choi-con-muc-phan-2",
               "/uploads/movies/tro-choi-con-muc-poster.webp", "FHD", "60 phút", "series"),
        sample("deadpool-wolverine", "Deadpool & Wolverine", "deadpool-va-wolverine",
               "/uploads/movies/deadpool-wolverine-poster.webp", "4K", "128 phút", "movies"),
        sample("one-piece", "One Piece Đảo Hải Tặc", "one-piece-dao-hai-tac", "/uploads/movies/one-piece-poster.webp",
               "HD", "24 phút/tập", "anime"),
    };
}

size_t cached_poster_count(ThumbnailCache& thumbnail_cache) {
    // The map is shared with the poster workers, so its size is read under its mutex.
    std::lock_guard lock(thumbnail_cache.mutex);
    return thumbnail_cache.entries.size();
}

}  // namespace zr
