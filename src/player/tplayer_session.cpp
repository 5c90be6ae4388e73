/*
 * Runs one hardware playback. It kills any earlier player, prepares a control folder with a
 * command FIFO, spawns the player on the possibly rewritten URL, and loops until a key, a
 * completion report or the player's exit ends it. Each session_pass sends the start window and
 * resume seek once the status reads "playing", drains keys from the input thread, polls the status
 * and info files the player writes, redraws the overlay and sleeps. Commands travel as text lines
 * through send_player_command, and loop state lives in PlayerSession. stop_session asks the player
 * to exit, then escalates to SIGTERM and SIGKILL, restores the UI layer and returns position,
 * duration and the chosen action.
 */
#include "player/tplayer_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "cinaro/json_record.h"
#include "common/config.h"
#include "common/log.h"
#include "common/process.h"
#include "common/text.h"
#include "common/thread.h"
#include "graphics/graphics.h"
#include "player/display_audio.h"
#include "player/hls.h"
#include "player/player_input.h"
#include "player/player_overlay.h"

namespace zr {

template <>
const RecordDesc& record_desc<PlayerStatus>() {
    // A function-local static, built once on first use and returned by reference on every call.
    static const RecordDesc d{"PlayerStatus",
                              {field<&PlayerStatus::status>("status", Presence::Defaulted),
                               field<&PlayerStatus::duration>("duration", Presence::Defaulted),
                               field<&PlayerStatus::position>("position", Presence::Defaulted),
                               field<&PlayerStatus::volume>("volume", Presence::Defaulted),
                               field<&PlayerStatus::audiotrack>("audiotrack", Presence::Defaulted)}};
    return d;
}

template <>
const RecordDesc& record_desc<VideoInfo>() {
    static const RecordDesc d{"VideoInfo",
                              {field<&VideoInfo::width>("width", Presence::Defaulted),
                               field<&VideoInfo::height>("height", Presence::Defaulted),
                               field<&VideoInfo::duration>("duration", Presence::Defaulted)}};
    return d;
}

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kAfterKillall{80};
constexpr milliseconds kPassSleep{40};
constexpr milliseconds kPollInterval{200};
// Pause toggles closer together than this are ignored by toggle_pause.
constexpr milliseconds kToggleGuard{400};
constexpr milliseconds kOverlayAtStart{4000};
constexpr milliseconds kOverlayAfterSeek{3000};
constexpr milliseconds kOverlayAfterPause{3500};
constexpr milliseconds kOverlayAfterVolume{2500};
constexpr milliseconds kStopPoll{100};
// The stop wait allows up to 15 x 100 ms = 1.5 s after the exit command and 5 x 100 ms = 0.5 s
// after SIGTERM.
constexpr int kStopPollsAfterExit = 15;
constexpr int kStopPollsAfterTerm = 5;
constexpr milliseconds kAfterFinalFill{150};
// How long a command waits for the player to open the FIFO before it is dropped.
constexpr milliseconds kReaderWait{300};
// A saved position must exceed this many seconds before start_step seeks to it.
constexpr int kResumeMinSecs = 5;

// SIGPIPE stays blocked on this thread while it lives; one raised meanwhile (the player closed the
// FIFO between our open and our write) is taken off the thread instead of ending the program.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Records whether a SIGPIPE was already pending before blocking, so the destructor does
        // not swallow one that predates the guard.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
    }
    ~SigpipeGuard() {
        // If blocking failed, there is no mask to restore and nothing was held back.
        if (!blocked_) return;
        if (!was_pending_) {
            const timespec zero{0, 0};
            // The zero timeout makes this a non-blocking drain: sigtimedwait returns SIGPIPE while
            // one is pending and -1 once none is left.
            while (sigtimedwait(&set_, nullptr, &zero) == SIGPIPE) {
            }
        }
        // The old mask is restored only after draining, so a drained SIGPIPE can no longer be
        // delivered.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t set_;
    sigset_t old_;
    bool was_pending_ = false;
    bool blocked_ = false;
};

// Opens the FIFO for writing without blocking: with no reader yet the open fails (ENXIO) and is
// tried again until `reader_wait` has passed, so a missing or finished player cannot hang us.
int open_fifo_for_writing(const std::string& path, milliseconds reader_wait) {
    const auto deadline = std::chrono::steady_clock::now() + reader_wait;
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno == EINTR) {
            if (fd >= 0) return fd;
            continue;
        }
        // EINTR retries at once, and ENXIO (no reader yet) retries every 10 ms until the deadline;
        // any other error fails immediately. With a reader_wait of 0, the first ENXIO fails.
        if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

std::string window_text(const VideoWindow& w) {
    // For example {0, 96, 1024, 576} becomes "win 0 96 1024 576".
    return "win " + std::to_string(w.x) + " " + std::to_string(w.y) + " " + std::to_string(w.w) + " " +
           std::to_string(w.h);
}

VideoWindow session_window(const PlayerSession& s) { return {s.window_x, s.window_y, s.window_w, s.window_h}; }

// One session from the player's start to its stop.
struct Session {
    const SessionEnv& env;
    Framebuffer& fb;
    std::string_view title;
    std::string_view subtitle;
    std::optional<int64_t> resume_secs;
    ChildProcess child;
    Receiver<PlayerKey> keys;
    Graphics g;
    PlayerSession s;
    // Once set, child_has_exited stops calling try_wait, and send drops commands without waiting
    // for a reader.
    bool child_exited = false;

    void send(std::string_view command) const {
        // Once the player has gone nobody will open the FIFO: drop the command at once.
        send_player_command(command, env.control_dir, child_exited ? milliseconds(0) : kReaderWait);
    }
    // Replaces the deadline rather than extending it, so the latest key decides how long the
    // overlay stays up.
    void show_for(milliseconds t) { s.overlay_until = env.now() + t; }
    void set_message(std::string text) {
        s.osd_text = std::move(text);
        s.osd_set_at = env.now();
    }
    bool child_has_exited() {
        if (!child_exited && child.try_wait()) child_exited = true;
        return child_exited;
    }
};

// Called every pass, but acts only while the last read status is "playing".
void start_step(Session& se) {
    PlayerSession& s = se.s;
    if (s.last_status != "playing") return;
    if (!s.initialised) {
        // If poll_video_size has not fitted a window yet, a default VideoWindow is sent instead;
        // marking initialised also stops any further info polling.
        se.send(window_text(VideoWindow{}));
        s.initialised = true;
    }
    // The resume seek is sent at most once and only above kResumeMinSecs: 5 sends nothing, while 6
    // sends "seek 6".
    if (!s.resume_sent && se.resume_secs && *se.resume_secs > kResumeMinSecs) {
        const std::string secs = std::to_string(*se.resume_secs);
        se.send("seek " + secs);
        log_line("[Player] Auto-resumed playback at " + secs + " seconds");
        s.resume_sent = true;
    }
}

void toggle_pause(Session& se) {
    PlayerSession& s = se.s;
    const auto now = se.env.now();
    // run_started sets last_toggle_at to the session start, so a pause press in the first 400 ms
    // is ignored too.
    if (now - s.last_toggle_at < kToggleGuard) return;
    s.last_toggle_at = now;
    // The paused flag flips locally before the command is sent; the player never confirms it.
    s.is_paused = !s.is_paused;
    if (s.is_paused) {
        log_line("[Player] Pausing playback");
        se.send("pause");
    } else {
        log_line("[Player] Resuming playback");
        se.send("unpause");
    }
    se.show_for(kOverlayAfterPause);
}

void step_volume_key(Session& se, bool louder) {
    se.env.step_volume(louder);
    const std::string v = se.env.volume_text();
    if (louder) {
        // When volume_text is empty, only a direction is shown; otherwise the level is appended.
        se.set_message(v.empty() ? "🔊 ÂM LƯỢNG +" : "🔊 ÂM LƯỢNG: " + v);
    } else {
        se.set_message(v.empty() ? "🔉 ÂM LƯỢNG -" : "🔉 ÂM LƯỢNG: " + v);
    }
    se.show_for(kOverlayAfterVolume);
}

void toggle_aspect(Session& se) {
    PlayerSession& s = se.s;
    // In letterbox mode the window stored by poll_video_size is sent again. The flag flips only
    // after the command, so the test reads the mode being left.
    if (!s.full_screen) {
        log_line("[Player] Switching to Full Screen (Stretch 4:3)");
        se.send("full");
        se.set_message("TỈ LỆ: TOÀN MÀN HÌNH (4:3)");
    } else {
        const std::string win = window_text(session_window(s));
        log_line("[Player] Switching to Letterbox: " + win);
        se.send(win);
        se.set_message("TỈ LỆ: 16:9 CHUẨN (LETTERBOX)");
    }
    se.show_for(kOverlayAfterSeek);
    s.full_screen = !s.full_screen;
}

void end_by_user(Session& se, PlaybackAction action, std::string_view line) {
    log_line(line);
    se.s.action = action;
    // Clearing running makes session_pass stop draining keys and return false, which ends the
    // loop.
    se.s.running->store(false, std::memory_order_release);
}

void handle_key(Session& se, PlayerKey key) {
    switch (key) {
        case PlayerKey::TogglePause: toggle_pause(se); break;
        case PlayerKey::FastForward:
            log_line("[Player] Fast forward +10s");
            se.send("fastforward");
            se.set_message("▶▶ +10 GIÂY");
            se.show_for(kOverlayAfterSeek);
            break;
        case PlayerKey::Rewind:
            log_line("[Player] Rewind -10s");
            se.send("rewind");
            se.set_message("◀◀ -10 GIÂY");
            se.show_for(kOverlayAfterSeek);
            break;
        case PlayerKey::VolumeUp: step_volume_key(se, true); break;
        case PlayerKey::VolumeDown: step_volume_key(se, false); break;
        case PlayerKey::ToggleAspect: toggle_aspect(se); break;
        case PlayerKey::Next:
            end_by_user(se, PlaybackAction::NextEpisode, "[Player] User requested NEXT episode");
            break;
        case PlayerKey::Previous:
            end_by_user(se, PlaybackAction::PrevEpisode, "[Player] User requested PREVIOUS episode");
            break;
        case PlayerKey::Exit: end_by_user(se, PlaybackAction::Exited, "[Player] User requested EXIT"); break;
    }
}

std::optional<std::string> read_utf8_file(const std::string& path) {
    std::optional<std::string> text = read_file(path);
    // Invalid UTF-8 is treated like a missing file, so callers skip the read.
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return text;
}

// Returns false when the player reported the video completed.
bool poll_status(Session& se) {
    PlayerSession& s = se.s;
    const auto now = se.env.now();
    // Reads at most every kPollInterval. A missing or unparsable file keeps the previous values
    // and lets the session go on.
    if (now - s.status_read_at < kPollInterval) return true;
    s.status_read_at = now;
    const std::optional<std::string> text = read_utf8_file(se.env.control_dir + "/status");
    if (!text) return true;
    Result<PlayerStatus> status = parse_player_status(*text);
    if (!status) return true;
    // Completion ends the session as NextEpisode without updating position or duration from this
    // report.
    if (status->status == "completed") {
        log_line("[Player] Playback completed automatically.");
        s.action = PlaybackAction::NextEpisode;
        return false;
    }
    s.last_status = std::move(status->status);
    s.position_ms = status->position;
    s.duration_ms = status->duration;
    return true;
}

void poll_video_size(Session& se) {
    PlayerSession& s = se.s;
    const auto now = se.env.now();
    // Info is read only until a window has been fitted, either here or by start_step.
    if (s.initialised || now - s.info_read_at < kPollInterval) return;
    s.info_read_at = now;
    const std::optional<std::string> text = read_utf8_file(se.env.control_dir + "/info");
    if (!text) return;
    Result<VideoInfo> info = parse_video_info(*text);
    // Non-positive sizes are rejected, which keeps fit_video_window from dividing by zero;
    // 1920x1080 logs an aspect of 1.778.
    if (!info || info->width <= 0 || info->height <= 0) return;
    char aspect[32];
    std::snprintf(aspect, sizeof aspect, "%.3f", static_cast<double>(info->width) / info->height);
    log_line("[Player] Detected video dimensions: " + std::to_string(info->width) + "x" +
             std::to_string(info->height) + " (Aspect: " + aspect + ")");
    const VideoWindow fit = fit_video_window(s.screen_w, s.screen_h, info->width, info->height);
    s.window_x = fit.x;
    s.window_y = fit.y;
    s.window_w = fit.w;
    s.window_h = fit.h;
    // In full screen the fitted window is only stored; toggle_aspect sends it when letterbox is
    // chosen.
    if (!s.full_screen) {
        const std::string win = window_text(fit);
        se.send(win);
        log_line("[Player] Applied hardware window: " + win);
    }
    s.initialised = true;
}

// One pass of the loop; false when the session must stop.
bool session_pass(Session& se) {
    start_step(se);
    if (!se.child_exited) {
        // A player exit ends the session without setting the action, so whatever action the
        // session already holds is returned.
        if (std::optional<ExitStatus> st = se.child.try_wait()) {
            se.child_exited = true;
            log_line("[Player] tplayerslave playback ended with status: " + st->text());
            return false;
        }
    }
    // Drains every queued key, but stops as soon as one clears running, so keys after Exit, Next
    // or Previous are left unhandled.
    while (se.s.running->load(std::memory_order_acquire)) {
        std::optional<PlayerKey> key = se.keys.try_recv();
        if (!key) break;
        handle_key(se, *key);
    }
    if (!se.s.running->load(std::memory_order_acquire)) return false;
    if (!poll_status(se)) return false;
    poll_video_size(se);
    // The overlay is drawn after both polls, so it shows this pass's position and duration.
    update_player_overlay(se.g, se.s, se.title, se.subtitle, se.env.now());
    if (se.env.after_pass) se.env.after_pass(se.s);
    se.env.sleep(kPassSleep);
    return true;
}

// Tests `polls` times, `kStopPoll` apart, whether the player has exited. The round ends with its
// last wait: an exit during that wait is seen by the next step's first test.
bool wait_for_exit(Session& se, int polls) {
    for (int i = 0; i < polls; ++i) {
        if (se.child_has_exited()) return true;
        // The sleep after the last test is deliberate, as noted above.
        se.env.sleep(kStopPoll);
    }
    return false;
}

PlaybackResult stop_session(Session& se) {
    // Setting this also ends any pass-level key handling, and the input reader watches the same
    // flag.
    se.s.running->store(false, std::memory_order_release);
    log_line("[Player] Stopping tplayerslave...");
    // If the player has already exited, send drops the command at once and the first test returns
    // true.
    se.send("exit");
    if (!wait_for_exit(se, kStopPollsAfterExit)) {
        (void)run_captured({"kill", "-15", std::to_string(se.child.pid())});
        if (!wait_for_exit(se, kStopPollsAfterTerm)) {
            se.child.kill(SIGKILL);
            // The session goes on without waiting; a thread of its own reaps the killed player.
            auto orphan = std::make_shared<ChildProcess>(std::move(se.child));
            spawn_detached([orphan]() { (void)orphan->wait(); });
        }
    }
    // Hands the screen back to the UI by disabling the layer alpha, filling the background colour
    // and presenting, then waiting briefly before returning.
    se.env.set_ui_layer_alpha(false);
    std::fill(se.fb.pixels.begin(), se.fb.pixels.end(), kBackgroundColor);
    se.fb.present();
    se.env.sleep(kAfterFinalFill);
    // Milliseconds become whole seconds floored at zero; 95,400 ms gives 95.
    const PlaybackResult result{std::max<int64_t>(0, se.s.position_ms / 1000), se.s.action,
                                std::max<int64_t>(0, se.s.duration_ms / 1000)};
    log_line("[Player] Playback session ended cleanly with action: " + std::string(action_name(result.action)) +
             ", pos: " + std::to_string(result.position_secs) + "s, dur: " + std::to_string(result.duration_secs) +
             "s");
    return result;
}

// The transparent canvas with black bands above and below the fixed window.
void prepare_canvas(Framebuffer& fb) {
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0x00000000u);
    const int w = static_cast<int>(fb.width);
    // The band rows are fixed at 0-95 and 672-767, not derived from fb.height.
    fill_rect(fb, 0, 0, w, 96, 0xFF000000);
    fill_rect(fb, 0, 672, w, 96, 0xFF000000);
    fb.present();
}

void prepare_control_dir(const SessionEnv& env) {
    std::error_code ec;
    // The player may run as another user, so a folder we make is open to everyone (past the umask).
    if (std::filesystem::create_directories(env.control_dir, ec)) (void)::chmod(env.control_dir.c_str(), 0777);
    const std::string fifo = env.control_dir + "/cmd";
    // A FIFO is made only when nothing exists at that path. The stale status and info files are
    // removed so a previous session's reports are not read.
    if (!path_exists(fifo) && ::mkfifo(fifo.c_str(), 0666) == 0) (void)::chmod(fifo.c_str(), 0666);
    (void)::unlink((env.control_dir + "/status").c_str());
    (void)::unlink((env.control_dir + "/info").c_str());
}

PlaybackResult run_started(Session& se) {
    PlayerSession& s = se.s;
    s.screen_w = static_cast<int32_t>(se.fb.width);
    s.screen_h = static_cast<int32_t>(se.fb.height);
    // All timers start now: the first status and info reads come after 200 ms, the first pause
    // toggle is accepted after 400 ms, and the overlay shows for 4 s.
    s.overlay_until = se.env.now() + kOverlayAtStart;
    s.last_toggle_at = se.env.now();
    s.status_read_at = se.env.now();
    s.info_read_at = se.env.now();
    while (s.running->load(std::memory_order_acquire) && session_pass(se)) {
    }
    return stop_session(se);
}

}  // namespace

Result<PlayerStatus> parse_player_status(std::string_view text) { return parse_record<PlayerStatus>(text); }
Result<VideoInfo> parse_video_info(std::string_view text) { return parse_record<VideoInfo>(text); }

VideoWindow fit_video_window(int32_t screen_w, int32_t screen_h, int32_t video_w, int32_t video_h) {
    const double screen_aspect = static_cast<double>(screen_w) / screen_h;
    const double a = static_cast<double>(video_w) / video_h;
    const auto even = [](int64_t v) { return static_cast<int32_t>(v & ~int64_t{1}); };
    // Wider videos fill the width, and taller ones fill the height; even clears the low bit,
    // rounding down. For example 1920x1080 on 1024x768 gives h=576, y=96, {0,96,1024,576}, while
    // 1080x1920 gives w=432, x=296, {296,0,432,768}. screen_h and video_h must be non-zero.
    if (a >= screen_aspect) {
        const int32_t h = even(std::llround(screen_w / a));
        return {0, even((screen_h - h) / 2), screen_w, h};
    }
    const int32_t w = even(std::llround(screen_h * a));
    return {even((screen_w - w) / 2), 0, w, screen_h};
}

SessionEnv SessionEnv::console() {
    SessionEnv env;
    env.player_path = config::kHardwarePlayer;
    env.control_dir = config::kPlayerDir;
    env.now = [] { return SessionClock::now(); };
    env.sleep = [](milliseconds d) { std::this_thread::sleep_for(d); };
    env.set_ui_layer_alpha = [](bool on) { zr::set_ui_layer_alpha(on); };
    env.run_audio_setup = [] { zr::run_audio_setup(); };
    env.step_volume = [](bool louder) { zr::step_volume(louder); };
    env.volume_text = [] { return zr::volume_text(); };
    env.prepare_hls_playlist = [](std::string_view url) { return zr::prepare_hls_playlist(url); };
    env.play_ffplay = [](std::string_view url, std::string_view title, std::string_view subtitle,
                         std::optional<int64_t> resume) { return zr::play_ffplay(url, title, subtitle, resume); };
    env.start_input = [](PlayerKeySender tx, RunningFlag running) {
        // The reader runs detached and is not joined; it ends only when running is cleared.
        spawn_detached([tx = std::move(tx), running = std::move(running)]() { player_input_thread(tx, running); });
    };
    return env;
}

PlaybackResult run_tplayerslave_session(Framebuffer& fb, std::string_view url, std::string_view title,
                                        std::string_view subtitle, std::optional<int64_t> resume_secs) {
    return run_tplayerslave_session(fb, url, title, subtitle, resume_secs, SessionEnv::console());
}

PlaybackResult run_tplayerslave_session(Framebuffer& fb, std::string_view url, std::string_view title,
                                        std::string_view subtitle, std::optional<int64_t> resume_secs,
                                        const SessionEnv& env) {
    // Without the player binary, the config flag decides between returning a default result and
    // handing the URL to the fallback player.
    if (!path_exists(env.player_path)) {
        if constexpr (config::kDeviceIndependent) {
            log_line("[Player] Error: Neither mpv nor tplayerslave found on device!");
            return {};
        } else {
            log_line("[Player] Notice: Neither mpv nor tplayerslave found on device. Falling back to ffplay.");
            return env.play_ffplay(url, title, subtitle, resume_secs);
        }
    }
    (void)run_captured({"killall", "-15", "tplayerslave"});
    env.sleep(kAfterKillall);
    prepare_control_dir(env);
    prepare_canvas(fb);
    env.set_ui_layer_alpha(true);
    env.run_audio_setup();
    // When playlist preparation yields nothing, the original URL is played.
    const std::string target = env.prepare_hls_playlist(url).value_or(std::string(url));
    log_line("[Player] Spawning CedarX Hardware Video Player: " + env.player_path + " (" + target + ")");
    Result<ChildProcess> child = ChildProcess::spawn({env.player_path, target}, ChildStdio::Inherit);
    if (!child) {
        log_line("[Player] Failed to spawn tplayerslave: " + child.error());
        // On spawn failure only the layer alpha is undone; the prepared folder and canvas stay as
        // they are.
        env.set_ui_layer_alpha(false);
        return {};
    }
    auto [tx, rx] = make_channel<PlayerKey>();
    PlayerSession state;
    // The reader receives the running flag before state is moved into the Session.
    env.start_input(std::move(tx), state.running);
    Session se{env, fb, title, subtitle, resume_secs, std::move(*child), std::move(rx), Graphics::create(fb),
               std::move(state)};
    return run_started(se);
}

void send_player_command(std::string_view command) {
    send_player_command(command, std::string(config::kPlayerDir), kReaderWait);
}

void send_player_command(std::string_view command, const std::string& control_dir, milliseconds reader_wait) {
    const std::string path = control_dir + "/cmd";
    // Without a FIFO the command is dropped silently.
    if (!path_exists(path)) return;
    const int fd = open_fifo_for_writing(path, reader_wait);
    if (fd < 0) return;
    std::string line(command);
    // Each command is one newline-terminated line.
    line += '\n';
    {
        // The guard covers only the write, so a reader that closes the FIFO mid-write raises a
        // SIGPIPE that the guard holds back and drains instead of ending the program.
        SigpipeGuard guard;
        const ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;  // a command the player cannot take is dropped
    }
    ::close(fd);
}

}  // namespace zr
