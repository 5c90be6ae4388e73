/*
 * Reads and writes the watch-history file. load_history reads the whole file, rejects text that is
 * not valid UTF-8, and parses the rest as a list of HistoryItem through the record description
 * defined here. save_history writes the items by hand, in the same field order, as JSON indented
 * by two spaces and replaces the file in one step. record_history_progress chains the two: load,
 * drop the title's old entry, put the new one first, trim to 30 entries, save, then log.
 */
#include "cinaro/history.h"

#include <optional>
#include <string>

#include "cinaro/json_record.h"
#include "common/log.h"
#include "common/text.h"

namespace zr {

template <>
const RecordDesc& record_desc<HistoryItem>() {
    // Built once, on the first call. The keys match those append_entry writes, so a file saved
    // here reads back; every field is Required when it is read.
    static const RecordDesc desc{"HistoryItem",
                                 {
                                     field<&HistoryItem::movie_id>("movie_id", Presence::Required),
                                     field<&HistoryItem::movie_title>("movie_title", Presence::Required),
                                     field<&HistoryItem::poster_url>("poster_url", Presence::Required),
                                     field<&HistoryItem::server_name>("server_name", Presence::Required),
                                     field<&HistoryItem::episode_number>("episode_number", Presence::Required),
                                     field<&HistoryItem::episode_title>("episode_title", Presence::Required),
                                     field<&HistoryItem::play_url>("play_url", Presence::Required),
                                     field<&HistoryItem::last_pos_secs>("last_pos_secs", Presence::Required),
                                     field<&HistoryItem::duration_secs>("duration_secs", Presence::Required),
                                     field<&HistoryItem::updated_at>("updated_at", Presence::Required),
                                 }};
    return desc;
}

namespace {

// The cap that record_history_progress applies after putting the newest entry at the front.
constexpr size_t kMaxEntries = 30;

// Starts the next member of an entry's object: the separator, the indent and the key.
void append_key(std::string& out, std::string_view key, bool first) {
    // The first member gets no comma. Members sit at four spaces because the entries sit at two:
    // the first one starts as `\n    "movie_id": `.
    out += first ? "\n    \"" : ",\n    \"";
    out += key;
    out += "\": ";
}

void append_entry(std::string& out, const HistoryItem& item) {
    // Text values go through append_json_string for quoting and escaping; only the first call
    // passes true, so only movie_id omits the comma.
    const auto text = [&out](std::string_view key, std::string_view value, bool first = false) {
        append_key(out, key, first);
        append_json_string(out, value);
    };
    // The generic lambda takes the uint32_t, int64_t and uint64_t fields alike and writes their
    // digits unquoted; a negative position keeps its minus sign.
    const auto number = [&out](std::string_view key, auto value) {
        append_key(out, key, false);
        out += std::to_string(value);
    };
    out += "{";
    text("movie_id", item.movie_id, true);
    text("movie_title", item.movie_title);
    text("poster_url", item.poster_url);
    text("server_name", item.server_name);
    number("episode_number", item.episode_number);
    text("episode_title", item.episode_title);
    text("play_url", item.play_url);
    number("last_pos_secs", item.last_pos_secs);
    number("duration_secs", item.duration_secs);
    number("updated_at", item.updated_at);
    // The closing brace goes back to the entry's two-space indent.
    out += "\n  }";
}

// Whole seconds since 1970-01-01 UTC; 0 when the clock reads earlier.
uint64_t unix_secs(std::chrono::system_clock::time_point now) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // A clock set before 1970 gives a negative count, which is clamped: -5 becomes 0.
    return secs > 0 ? static_cast<uint64_t>(secs) : 0;
}

// The file text: a JSON array indented by two spaces per level, keys in field order, "[]" when
// empty, no line feed at the end.
std::string history_json_text(const std::vector<HistoryItem>& items) {
    // An empty list is written as "[]", with no line breaks.
    if (items.empty()) return "[]";
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "\n  " : ",\n  ";
        append_entry(out, items[i]);
    }
    out += "\n]";
    return out;
}

}  // namespace

std::vector<HistoryItem> load_history(const std::string& path) {
    const std::optional<std::string> text = read_file(path);
    // A missing file and text that is not valid UTF-8 both give the empty history, before any
    // parsing.
    if (!text || !is_valid_utf8(*text)) return {};
    Result<std::vector<HistoryItem>> items = parse_record_list<HistoryItem>(*text);
    // A parse error also gives the empty list, with no log line.
    if (!items) return {};
    return std::move(items).value();
}

void save_history(const std::string& path, const std::vector<HistoryItem>& items) {
    // Written beside the old file and renamed over it: handhelds are often switched off abruptly,
    // and a torn file would read as an empty history.
    (void)write_file_replacing(path, history_json_text(items));
}

void record_history_progress(const std::string& path, std::string_view movie_id, std::string_view movie_title,
                             std::string_view poster_url, std::string_view server_name, uint32_t episode_number,
                             std::string_view episode_title, std::string_view play_url, int64_t last_pos_secs,
                             int64_t duration_secs, std::chrono::system_clock::time_point now) {
    // A blank id or play URL returns before the file is read, so the file is left untouched.
    if (is_blank(movie_id) || is_blank(play_url)) return;
    std::vector<HistoryItem> items = load_history(path);
    // Every entry with this id is removed, so duplicates in an edited file collapse into the
    // single new entry.
    std::erase_if(items, [movie_id](const HistoryItem& item) { return item.movie_id == movie_id; });
    items.insert(items.begin(), HistoryItem{std::string(movie_id), std::string(movie_title), std::string(poster_url),
                                            std::string(server_name), episode_number, std::string(episode_title),
                                            std::string(play_url), last_pos_secs, duration_secs, unix_secs(now)});
    // The newest entry is at the front, so trimming drops the oldest: 30 entries of other titles
    // plus the new one make 31, and the last is cut.
    if (items.size() > kMaxEntries) items.resize(kMaxEntries);
    // A failed save is ignored; the log line below is written either way.
    save_history(path, items);
    log_line("[History] Recorded progress for '" + std::string(movie_title) + "' (ep " +
             std::to_string(episode_number) + ", " + std::to_string(last_pos_secs) + "s / " +
             std::to_string(duration_secs) + "s)");
}

}  // namespace zr
