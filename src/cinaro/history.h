// The watch history: per title the last episode played and the position reached, newest first,
// kept in one JSON file ("history.json") and nowhere else. Every call reads or writes the whole
// file; nothing is kept in memory between calls.
//
//   record_history_progress(path, detail.id, detail.title, poster, server, ep.number, ep.title,
//                           ep.url, result.position_secs, result.duration_secs);
//   std::vector<HistoryItem> history = load_history(path);   // feeds the continue-watching row
//
// Main thread only: there is no lock, and the file is not guarded against a second running copy.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

// One entry of the history file; every field is required when it is read.
struct HistoryItem {
    std::string movie_id;
    std::string movie_title;
    std::string poster_url;
    std::string server_name;
    uint32_t episode_number = 0;
    std::string episode_title;
    std::string play_url;
    int64_t last_pos_secs = 0;
    int64_t duration_secs = 0;
    uint64_t updated_at = 0;  // seconds since 1970-01-01 UTC, 0 for a clock set earlier

    bool operator==(const HistoryItem&) const = default;
};

// The entries of the file at `path` in file order. A missing, unreadable or malformed file reads
// as the empty list, silently.
std::vector<HistoryItem> load_history(const std::string& path);

// Replaces the file at `path` with `items` in the standard layout. The old file stays whole when
// the write fails; failures are ignored without a log line.
void save_history(const std::string& path, const std::vector<HistoryItem>& items);

// Puts one playback at the front of the history, replacing the title's earlier entry and keeping
// at most 30 entries, then logs it. A blank `movie_id` or `play_url` records nothing. `now` is the
// wall clock; tests pass their own.
void record_history_progress(const std::string& path, std::string_view movie_id, std::string_view movie_title,
                             std::string_view poster_url, std::string_view server_name, uint32_t episode_number,
                             std::string_view episode_title, std::string_view play_url, int64_t last_pos_secs,
                             int64_t duration_secs,
                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace zr
