// The home screen's rows: an optional continue-watching row from the watch history, then one row
// per catalogue category, built from the service's category cache. Also the category prefetch,
// which fetches the eight category lists once after start-up and hands each to the main loop.
//
//   cache_category(*service, "all", home);                  // the first home list
//   std::vector<HomeRow> rows = build_home_rows(*service, load_history(history_path));
//   auto [tx, rx] = make_channel<CategoryBatch>();
//   spawn_detached([tx, service] { category_prefetch_thread(tx, service); });
//   while (auto batch = rx.try_recv()) cache_category(*service, batch->slug, std::move(batch->movies));
//
// `cache_category`, `build_home_rows` and `history_to_items` are called on the main thread; the
// category cache has its own mutex all the same. `category_prefetch_thread` is the body of the one
// prefetch thread: it never touches the cache and reaches the main loop only through the channel.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cinaro/history.h"
#include "cinaro/records.h"
#include "cinaro/service.h"
#include "common/channel.h"

namespace zr {

enum class Category : uint8_t {
    All = 0,
    Cinema = 1,
    Series = 2,
    SingleMovies = 3,
    Anime = 4,
    Action = 5,
    Horror = 6,
    Romance = 7,
    Comedy = 8,
    Search = 9,
};

// The `category` of a row that belongs to no category (continue watching, search results).
inline constexpr uint8_t kNoCategory = 255;

// The key of the category's list in the cache and its "&category=" value ("all" for All and Search).
std::string_view category_slug(Category category);
// The enumerator's name ("All" ... "Search"); row ids are "cat_" + this.
std::string_view category_name(Category category);

struct HomeRowEntry {
    Category category;
    std::string_view title;
};

// The category rows of the home screen, in display order.
inline constexpr std::array<HomeRowEntry, 9> kHomeRowTable = {{
    {Category::All, "XU HƯỚNG & PHIM MỚI NHẤT"},
    {Category::Cinema, "PHIM CHIẾU RẠP HOT"},
    {Category::Series, "PHIM BỘ ĐẶC SẮC"},
    {Category::SingleMovies, "PHIM LẺ TUYỂN CHỌN"},
    {Category::Anime, "HOẠT HÌNH & ANIME"},
    {Category::Action, "PHIM HÀNH ĐỘNG"},
    {Category::Horror, "PHIM KINH DỊ"},
    {Category::Romance, "PHIM TÌNH CẢM"},
    {Category::Comedy, "PHIM HÀI HƯỚC"},
}};

// One card of a row: a film, or a watch-history entry. Both are copies.
using RowItem = std::variant<Movie, HistoryItem>;

struct HomeRow {
    std::string id;  // "history", "cat_" + category name, or "search_results"
    std::string title;
    std::vector<RowItem> items;
    bool is_history = false;
    bool loading = false;  // the category's list has not arrived yet
    uint8_t category = kNoCategory;
};

// One fetched category list on its way from the prefetch thread to the main loop.
struct CategoryBatch {
    std::string slug;
    std::vector<Movie> movies;  // never empty
};

// Stores `movies` under `slug`, replacing any list stored there.
void cache_category(CinaroService& service, std::string_view slug, std::vector<Movie> movies);

// The continue-watching row when `history` has entries, then the nine category rows of
// `kHomeRowTable`; a category without a cached list gives an empty row marked `loading`.
std::vector<HomeRow> build_home_rows(const CinaroService& service, const std::vector<HistoryItem>& history);

// One history card per entry, in order.
std::vector<RowItem> history_to_items(const std::vector<HistoryItem>& history);

// The poster URLs of a card: a film card's thumbnail (backdrop as fallback), a history card's
// entry poster without fallback.
CardPosterUrls card_poster_urls(const RowItem& item);

// How the prefetch pauses; the program sleeps, tests record the pauses instead.
using PrefetchSleep = std::function<void(std::chrono::milliseconds)>;

void sleep_for_real(std::chrono::milliseconds duration);

// Waits 1.5 s, then fetches the lists of Cinema to Comedy in order, one at a time, sending each
// non-empty one as a batch and resting 800 ms after every request. A receiver that is gone only
// drops the batches. Holds `service` until it ends.
void category_prefetch_thread(Sender<CategoryBatch> sender, std::shared_ptr<CinaroService> service,
                              const PrefetchSleep& sleep = sleep_for_real);

}  // namespace zr
