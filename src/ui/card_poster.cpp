/*
 * Looks up a card's poster without downloading anything. It tries the shared memory cache under
 * its mutex first, then the poster file of the URL on disk, then the file of the fallback. A
 * thumbnail read from a file is inserted into the memory cache, so a later frame finds it at the
 * first step.
 */
#include "ui/card_poster.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "common/text.h"

namespace zr {
namespace {

// `key` is tried before `fallback`, so a cached thumbnail of the card's own URL wins over its
// fallback's.
std::optional<Thumbnail> from_memory(const CinaroService& service, std::string_view key,
                                     std::optional<std::string_view> fallback) {
    std::lock_guard lock(service.thumbnail_cache->mutex);
    const auto& entries = service.thumbnail_cache->entries;
    if (auto it = entries.find(std::string(key)); it != entries.end()) return it->second;
    if (fallback) {
        if (auto it = entries.find(std::string(*fallback)); it != entries.end()) return it->second;
    }
    return std::nullopt;
}

// The thumbnail in the poster file of `url`; a file that cannot be read as one is deleted so that
// a later download can replace it.
std::optional<Thumbnail> from_file(const CinaroService& service, std::string_view url) {
    const std::string path = poster_path(service.posters_dir, url);
    if (!path_exists(path)) return std::nullopt;
    std::optional<Thumbnail> thumbnail = load_poster_file(path);
    // A file that exists but does not load is removed here. The caller then sees no thumbnail,
    // exactly as if the file had never been there.
    if (!thumbnail) ::unlink(path.c_str());
    return thumbnail;
}

}  // namespace

CardPosterUrls card_poster_urls(const RowItem& item) {
    if (const HistoryItem* entry = std::get_if<HistoryItem>(&item)) return {entry->poster_url, std::nullopt};
    return card_poster_urls(std::get<Movie>(item));
}

std::optional<Thumbnail> get_cached_poster(const CinaroService& service, std::string_view url,
                                           std::optional<std::string_view> fallback) {
    std::string_view key = url;
    // With an empty `url` the fallback becomes the key and is cleared. It is then looked up once,
    // not again as a fallback: url "" and fallback "b" read only the memory entry and the file of
    // "b".
    if (key.empty()) {
        if (!fallback || fallback->empty()) return std::nullopt;
        key = *fallback;
        fallback.reset();
    }
    if (std::optional<Thumbnail> hit = from_memory(service, key, fallback)) return hit;
    if (std::optional<Thumbnail> own = from_file(service, key)) {
        std::lock_guard lock(service.thumbnail_cache->mutex);
        service.thumbnail_cache->entries.insert_or_assign(std::string(key), *own);
        return own;
    }
    if (!fallback) return std::nullopt;
    std::optional<Thumbnail> second = from_file(service, *fallback);
    if (second) {
        std::lock_guard lock(service.thumbnail_cache->mutex);
        // A hit in the fallback's file is stored under both keys. The next lookup of `key` then
        // ends in memory without reading a file.
        service.thumbnail_cache->entries.insert_or_assign(std::string(key), *second);
        service.thumbnail_cache->entries.insert_or_assign(std::string(*fallback), *second);
    }
    return second;
}

}  // namespace zr
