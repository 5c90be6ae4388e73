/*
 * Builds the home screen's rows and fetches category lists in the background. Categories map to a
 * display name and a backend slug through a table indexed by enum value. A prefetch thread fetches
 * eight categories one at a time and sends each non-empty list to a receiver. cache_category
 * stores lists in the service's category cache under its mutex, and build_home_rows reads that
 * cache under the same mutex to fill the rows.
 */
#include "cinaro/home_rows.h"

#include <thread>
#include <utility>

namespace zr {

namespace {

struct CategoryNames {
    // Used in row ids as "cat_<name>".
    std::string_view name;
    // The key of the category cache and the argument passed to fetch_home.
    std::string_view slug;
};

// Indexed by the Category value.
constexpr std::array<CategoryNames, 10> kCategories = {{
    {"All", "all"},
    {"Cinema", "phim-chieu-rap"},
    {"Series", "phim-bo"},
    {"SingleMovies", "phim-le"},
    {"Anime", "hoat-hinh"},
    {"Action", "hanh-dong"},
    {"Horror", "kinh-di"},
    {"Romance", "tinh-cam"},
    {"Comedy", "hai-huoc"},
    {"Search", "all"},
}};

// All and Search are left out; both map to the slug "all".
constexpr std::array<Category, 8> kPrefetched = {Category::Cinema, Category::Series,  Category::SingleMovies,
                                                 Category::Anime,  Category::Action,  Category::Horror,
                                                 Category::Romance, Category::Comedy};

const CategoryNames& names_of(Category category) {
    const auto index = static_cast<size_t>(category);
    // An out-of-range enum value falls back to entry 0, so it reads as "All" with the slug "all".
    return kCategories[index < kCategories.size() ? index : 0];
}

HomeRow history_row(const std::vector<HistoryItem>& history) {
    // The history row takes the id "history" and kNoCategory, since no category list backs it.
    return HomeRow{"history", "TIẾP TỤC XEM (ĐÃ XEM GẦN ĐÂY)", history_to_items(history), true, false, kNoCategory};
}

}  // namespace

std::string_view category_slug(Category category) { return names_of(category).slug; }

std::string_view category_name(Category category) { return names_of(category).name; }

void cache_category(CinaroService& service, std::string_view slug, std::vector<Movie> movies) {
    std::lock_guard lock(service.category_cache->mutex);
    service.category_cache->lists.insert_or_assign(std::string(slug), std::move(movies));
}

std::vector<HomeRow> build_home_rows(const CinaroService& service, const std::vector<HistoryItem>& history) {
    std::vector<HomeRow> rows;
    // The history row comes first, and only when there is history.
    if (!history.empty()) rows.push_back(history_row(history));
    // The lock is held for the whole loop, so a concurrent cache_category waits until every row is
    // built.
    std::lock_guard lock(service.category_cache->mutex);
    const auto& lists = service.category_cache->lists;
    for (const HomeRowEntry& entry : kHomeRowTable) {
        // Each row starts with no items; a list cached under its slug fills it below and clears
        // loading.
        HomeRow row{"cat_" + std::string(category_name(entry.category)), std::string(entry.title), {}, false, true,
                    static_cast<uint8_t>(entry.category)};
        if (const auto found = lists.find(std::string(category_slug(entry.category))); found != lists.end()) {
            // The items are copied, so the cache keeps its own list for later builds.
            row.items.assign(found->second.begin(), found->second.end());
            row.loading = false;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<RowItem> history_to_items(const std::vector<HistoryItem>& history) {
    // Each HistoryItem is converted into a RowItem as it is copied.
    return std::vector<RowItem>(history.begin(), history.end());
}

void sleep_for_real(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void category_prefetch_thread(Sender<CategoryBatch> sender, std::shared_ptr<CinaroService> service,
                              const PrefetchSleep& sleep) {
    using std::chrono::milliseconds;
    // Give the start-up's own requests and the first posters a head start.
    sleep(milliseconds(1500));
    // The sleep is passed in, so a caller can replace sleep_for_real; the 1500 ms start delay and
    // the 800 ms rests between requests all go through it.
    for (const Category category : kPrefetched) {
        const std::string_view slug = category_slug(category);
        std::vector<Movie> movies = fetch_home(*service, slug);
        // An empty answer leaves the row loading; a gone receiver only means the batch is dropped.
        if (!movies.empty()) (void)sender.send(CategoryBatch{std::string(slug), std::move(movies)});
        // Pace the backend: one request at a time, with a rest after each.
        sleep(milliseconds(800));
    }
}

CardPosterUrls card_poster_urls(const RowItem& item) {
    // A history entry carries only one poster URL, so the second URL of the pair is empty.
    if (const HistoryItem* entry = std::get_if<HistoryItem>(&item)) return {entry->poster_url, std::nullopt};
    return card_poster_urls(std::get<Movie>(item));
}

}  // namespace zr
