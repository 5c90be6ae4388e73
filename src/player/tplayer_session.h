// The hardware-player session: plays one stream in the console's CedarX player `tplayerslave`,
// driving it through the command FIFO "cmd" and the two JSON files "status" and "info" of its
// control folder, with the program's own overlay drawn above the video and the console's buttons
// turned into player commands.
//
//   PlaybackResult r = run_tplayerslave_session(fb, url, title, subtitle, std::nullopt);
//   send_player_command("pause");          // one line into the control folder's FIFO
//
// Main thread only; the session blocks until the playback has ended. Its input thread
// (player_input.h) shares only the key channel and the `running` flag with it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel.h"
#include "common/result.h"
#include "framebuffer/framebuffer.h"
#include "player/playback.h"

namespace zr {

// One press during a hardware playback, as the player input thread sends it.
enum class PlayerKey : uint8_t {
    TogglePause = 0,
    FastForward = 1,
    Rewind = 2,
    VolumeUp = 3,
    VolumeDown = 4,
    ToggleAspect = 5,
    Next = 6,
    Previous = 7,
    Exit = 8,
};

using PlayerKeySender = Sender<PlayerKey>;
using RunningFlag = std::shared_ptr<std::atomic<bool>>;
using SessionClock = std::chrono::steady_clock;

// The player's "status" file. Positions are in milliseconds.
struct PlayerStatus {
    std::string status;  // "playing", "completed", or anything else
    int64_t duration = 0;
    int64_t position = 0;
    int32_t volume = 0;
    int32_t audiotrack = 0;
};

// The player's "info" file: the video's size in pixels.
struct VideoInfo {
    int32_t width = 0;
    int32_t height = 0;
    int64_t duration = 0;
};

// Reads a status or info document; any fault rejects the whole document.
[[nodiscard]] Result<PlayerStatus> parse_player_status(std::string_view text);
[[nodiscard]] Result<VideoInfo> parse_video_info(std::string_view text);

// A video window in screen pixels.
struct VideoWindow {
    int32_t x = 0;
    int32_t y = 96;
    int32_t w = 1024;
    int32_t h = 576;

    bool operator==(const VideoWindow&) const = default;
};

// The largest window of the video's aspect that fits the screen, centred, with even offsets and
// an even free side. `video_w` and `video_h` must be positive.
VideoWindow fit_video_window(int32_t screen_w, int32_t screen_h, int32_t video_w, int32_t video_h);

// What the session keeps for one playback. Only `running` is shared (with the input thread).
struct PlayerSession {
    RunningFlag running = std::make_shared<std::atomic<bool>>(true);
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    bool is_paused = false;
    bool full_screen = false;  // false: letterbox, the video in the window below
    // The letterbox window.
    int32_t window_x = 0;
    int32_t window_y = 96;
    int32_t window_w = 1024;
    int32_t window_h = 576;
    bool initialised = false;  // the window has been set once
    bool resume_sent = false;
    SessionClock::time_point overlay_until;
    std::optional<std::string> osd_text;
    SessionClock::time_point osd_set_at;
    bool overlay_drawn = false;
    SessionClock::time_point last_toggle_at;
    SessionClock::time_point status_read_at;
    SessionClock::time_point info_read_at;
    std::string last_status;
    int64_t position_ms = 0;
    int64_t duration_ms = 0;
    PlaybackAction action = PlaybackAction::Exited;
};

// Where the session finds its player and control folder, and the outside steps it takes. The
// console's values are the defaults; tests point the paths at a temporary folder and a fake
// player, run the clock faster, and stand in for the display and audio calls and the input thread.
struct SessionEnv {
    std::string player_path;
    std::string control_dir;
    std::function<SessionClock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void(bool)> set_ui_layer_alpha;
    std::function<void()> run_audio_setup;
    std::function<void(bool)> step_volume;
    std::function<std::string()> volume_text;
    std::function<std::optional<std::string>(std::string_view)> prepare_hls_playlist;
    std::function<PlaybackResult(std::string_view, std::string_view, std::string_view, std::optional<int64_t>)>
        play_ffplay;
    // Starts the reader of the console's buttons on a thread of its own.
    std::function<void(PlayerKeySender, RunningFlag)> start_input;
    // When set, shown the session state at the end of every pass, after the overlay step; tests
    // follow the keys' messages and overlay deadlines with it.
    std::function<void(const PlayerSession&)> after_pass;

    static SessionEnv console();
};

PlaybackResult run_tplayerslave_session(Framebuffer& fb, std::string_view url, std::string_view title,
                                        std::string_view subtitle, std::optional<int64_t> resume_secs);
PlaybackResult run_tplayerslave_session(Framebuffer& fb, std::string_view url, std::string_view title,
                                        std::string_view subtitle, std::optional<int64_t> resume_secs,
                                        const SessionEnv& env);

// Writes `command` and a line feed into the control folder's "cmd" when that path exists. A FIFO
// that no player has open is waited for up to `reader_wait`; then, or on any other failure, the
// command is dropped. A write never blocks: a player that stops reading loses the command.
void send_player_command(std::string_view command);
void send_player_command(std::string_view command, const std::string& control_dir,
                         std::chrono::milliseconds reader_wait);

}  // namespace zr
