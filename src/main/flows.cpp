/*
 * Runs the blocking flows that a press starts: fetching a detail page, playing episodes and
 * history entries, and deleting history entries. Each playback goes through play_paused, which
 * keeps poster downloads paused for the player's whole run through the service's shared atomic
 * flag. Afterwards the reached position is written to the history file and the continue-watching
 * row is reloaded from it. Playing from the detail page loops while the player asks for the next
 * or previous episode. Both playback flows end in finish_playback, which clears the status and
 * drops the presses queued meanwhile.
 */
#include "main/flows.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "cinaro/servers.h"
#include "common/log.h"
#include "ui/history_row.h"

namespace zr {

namespace {

// After a playback the user's presses meant for the player are dropped once this pause has let
// the last of them arrive.
constexpr std::chrono::milliseconds kAfterPlaybackPause{150};

// Holds the poster downloads back for one playback, so that the player has the network to itself.
class PosterPause {
public:
    // Keeps a reference to the service's flag, so the service must outlive the pause. The
    // destructor clears the flag, which ends the pause even when the player throws.
    explicit PosterPause(CinaroService& service) : paused_(*service.paused) {
        paused_.store(true, std::memory_order_release);
        log_line("[CinaroService] Background thumbnail downloads PAUSED for video playback.");
    }
    ~PosterPause() {
        paused_.store(false, std::memory_order_release);
        log_line("[CinaroService] Background thumbnail downloads RESUMED.");
    }
    PosterPause(const PosterPause&) = delete;
    PosterPause& operator=(const PosterPause&) = delete;

private:
    std::atomic<bool>& paused_;
};

PlaybackResult play_paused(Shell& shell, std::string_view url, std::string_view title, std::string_view subtitle,
                           std::optional<int64_t> resume_secs) {
    // The pause lives exactly as long as the player call.
    const PosterPause pause(shell.service);
    return shell.play(shell.graphics.framebuffer, url, title, subtitle, resume_secs);
}

// The position recorded for this episode of the title, when the history has one.
std::optional<int64_t> resume_position(const std::string& history_path, const std::string& movie_id,
                                       uint32_t episode_number) {
    // The history file is read again on every call; the first matching entry gives the position.
    for (const HistoryItem& item : load_history(history_path)) {
        if (item.movie_id == movie_id && item.episode_number == episode_number) return item.last_pos_secs;
    }
    return std::nullopt;
}

// Plays one episode of the open title and records it in the history.
PlaybackAction play_episode(Shell& shell, AppState& app, const MovieDetail& detail, const std::string& server,
                            const Episode& ep) {
    // A title without a thumbnail records its backdrop as the poster.
    const std::string& poster = detail.thumbnail.empty() ? detail.backdrop : detail.thumbnail;
    const std::optional<int64_t> resume_secs = resume_position(shell.history_path, detail.id, ep.number);
    log_line("[Native] Playing episode: " + detail.title + " [" + server + "] - " + ep.title);
    show_status(shell, app, "Đang mở phát: " + detail.title + " - " + ep.title + "...");
    const PlaybackResult result = play_paused(shell, ep.url, detail.title, ep.title + " [" + server + "]", resume_secs);
    record_history_progress(shell.history_path, detail.id, detail.title, poster, server, ep.number, ep.title, ep.url,
                            result.position_secs, result.duration_secs);
    // The row is reloaded from the file so that it shows the entry just recorded.
    update_history_row(app, load_history(shell.history_path));
    return result.action;
}

// Moves the selection to the episode the player asked for; false when there is none to play.
bool select_neighbour(AppState& app, PlaybackAction action, size_t episode_count) {
    switch (action) {
        case PlaybackAction::NextEpisode:
            // NextEpisode from index 2 of 4 episodes moves to index 3; from index 3 it returns
            // false and the loop stops.
            if (app.episode_index + 1 < episode_count) return ++app.episode_index, true;
            log_line("[Native] Reached last episode in server.");
            return false;
        case PlaybackAction::PrevEpisode:
            if (app.episode_index > 0) return --app.episode_index, true;
            log_line("[Native] Already at first episode.");
            return false;
        // Exited ends the loop through the false below.
        case PlaybackAction::Exited: break;
    }
    return false;
}

void finish_playback(Shell& shell, AppState& app) {
    app.status.clear();
    // The pause runs before the discard so that presses still arriving from the player are dropped
    // too.
    std::this_thread::sleep_for(kAfterPlaybackPause);
    discard_queued_presses(shell.input);
}

}  // namespace

void open_title(Shell& shell, AppState& app, const Movie& film) {
    log_line("[Native] Opening detail for: " + film.title);
    show_status(shell, app, "Đang kết nối tải chi tiết: " + film.title + "...");
    std::optional<MovieDetail> detail = fetch_detail(shell.service, film.slug);
    // On failure the screen and any open detail stay as they were; only the error status is shown.
    if (!detail) {
        app.status = "Lỗi kết nối. Không thể tải tập phim!";
        return;
    }
    app.detail = std::move(detail);
    app.server_index = 0;
    app.episode_index = 0;
    app.screen = Screen::Detail;
    app.status.clear();
}

void play_from_detail(Shell& shell, AppState& app) {
    // Each round recomputes the server list and episodes from the current detail and indices.
    while (app.detail) {
        const MovieDetail& detail = *app.detail;
        const std::vector<std::string> servers = server_names(detail.episodes);
        const std::string& server = servers[std::min(app.server_index, servers.size() - 1)];
        const std::vector<Episode> episodes = server_episodes(detail.episodes, server);
        // A server without episodes or an index past its list ends the loop without playing;
        // finish_playback still runs.
        if (app.episode_index >= episodes.size()) break;
        const PlaybackAction action = play_episode(shell, app, detail, server, episodes[app.episode_index]);
        // When a neighbour was selected, the next round plays it.
        if (!select_neighbour(app, action, episodes.size())) break;
    }
    finish_playback(shell, app);
}

void resume_history_entry(Shell& shell, AppState& app, const HistoryItem& entry) {
    log_line("[Native] Resuming history: " + entry.movie_title + " - " + entry.episode_title + " at " +
             std::to_string(entry.last_pos_secs) + "s");
    show_status(shell, app, "Đang tiếp tục phát: " + entry.movie_title + " - " + entry.episode_title + "...");
    // Whatever the player reports, a resumed entry never goes on to another episode.
    const PlaybackResult result = play_paused(shell, entry.play_url, entry.movie_title,
                                              entry.episode_title + " [" + entry.server_name + "]", entry.last_pos_secs);
    record_history_progress(shell.history_path, entry.movie_id, entry.movie_title, entry.poster_url,
                            entry.server_name, entry.episode_number, entry.episode_title, entry.play_url,
                            result.position_secs, result.duration_secs);
    update_history_row(app, load_history(shell.history_path));
    finish_playback(shell, app);
}

void remove_history_entry(Shell& shell, AppState& app, std::string_view movie_id) {
    std::vector<HistoryItem> history = load_history(shell.history_path);
    // Every episode entry of the title goes, not only the one on the card.
    std::erase_if(history, [&](const HistoryItem& h) { return h.movie_id == movie_id; });
    save_history(shell.history_path, history);
    log_line("[History] Removed item '" + std::string(movie_id) + "'");
    // Reloaded from the saved file, so the row matches what was written.
    update_history_row(app, load_history(shell.history_path));
}

}  // namespace zr
