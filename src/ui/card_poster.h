// Posters of the home screen's cards: which image URLs a card asks for, and the renderer's
// lookup for cards of rows far from the selected one, which reads only what is already in memory
// or on disk and never starts a download.
//
//   CardPosterUrls urls = card_poster_urls(row.items[k]);    // film or history card
//   std::optional<Thumbnail> t = get_cached_poster(*service, urls.url, urls.fallback);
//
// Main thread only (the renderer and the main loop's poster requests). The thumbnail cache is
// shared with the poster workers; its lock is held only around the lookups and the inserts, never
// while a file is read or deleted.
#pragma once

#include <optional>
#include <string_view>

#include "cinaro/home_rows.h"
#include "cinaro/poster.h"
#include "cinaro/service.h"

namespace zr {

// A film card asks for its thumbnail (backdrop as fallback); a history card for its entry's
// poster, without fallback.
CardPosterUrls card_poster_urls(const RowItem& item);

// The poster of `url` (or of `fallback` when `url` is empty) from the memory cache, else from the
// poster file of `url`, else from that of `fallback`; a thumbnail read from a file is added to the
// memory cache. An unreadable poster file is deleted. Never queues a download, never looks at the
// failure times and never marks a URL as pending.
std::optional<Thumbnail> get_cached_poster(const CinaroService& service, std::string_view url,
                                           std::optional<std::string_view> fallback);

}  // namespace zr
