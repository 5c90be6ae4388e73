/*
 * Chooses and runs a player for one stream. play_video swaps an unsigned VSMOV URL for a signed
 * one from the backend, rewrites the scheme, logs a banner and refuses option-like URLs. It then
 * hands the URL to choose_and_play, which probes for mpv and the hardware player and falls back
 * when mpv cannot start. Only the hardware session produces a non-default PlaybackResult; the mpv
 * and ffplay paths return {0, Exited, 0}. PlayerSetup carries every path and the session function,
 * so tests can redirect all of them.
 */
#include "player/playback.h"

#include <string>
#include <vector>

#include "cinaro/curl.h"
#include "cinaro/json_record.h"
#include "common/config.h"
#include "common/log.h"
#include "common/process.h"
#include "common/text.h"
#include "player/tplayer_session.h"

namespace zr {

namespace {

// The backend's answer to a signed-URL request.
struct ExtractResp {
    std::optional<std::string> url;
};

// Players are asked to seek only past the first few seconds; a shorter position starts from the top.
constexpr int64_t kMinResumeSecs = 5;

// Example: nullopt or 5 gives no seek (5 is not above kMinResumeSecs); 6 seeks to 6 seconds.
bool wants_seek(std::optional<int64_t> resume_secs) { return resume_secs && *resume_secs > kMinResumeSecs; }

// mpv and ffplay would take a URL that begins with "-" as one of their options (for example an
// option that writes files or runs scripts), so such a URL is never handed to them.
bool refuse_option_like_url(std::string_view url) {
    // An empty URL is not refused here.
    if (url.empty() || url.front() != '-') return false;
    log_line("[Player] Refusing a stream URL that begins with \"-\": " + std::string(url));
    return true;
}

}  // namespace

// Lets parse_record<ExtractResp> read the "url" key; Required makes an answer without it fail to
// parse.
template <>
const RecordDesc& record_desc<ExtractResp>() {
    static const RecordDesc desc{"ExtractResp", {field<&ExtractResp::url>("url", Presence::Required)}};
    return desc;
}

namespace {

bool is_vsmov_stream(std::string_view url, const PlayerSetup& setup) {
    // A stream_host URL that already carries "signature=" counts as signed and is played as it is.
    return url.find(setup.stream_host) != std::string_view::npos && url.find("signature=") == std::string_view::npos;
}

// The signed URL from the backend, or nothing when the request or its answer fails in any way.
std::optional<std::string> request_signed_url(std::string_view url, const PlayerSetup& setup) {
    log_line("[Player] VSMOV stream detected, requesting signed URL from backend /api/extract...");
    // The body goes through extract_request_body for JSON escaping; curl stops after 8 seconds.
    CurlReply reply = curl_capture({"-k", "-s", "-X", "POST"}, setup.backend_url + "/api/extract",
                                   {"-H", "Content-Type: application/json", "-d", extract_request_body(url),
                                    "--connect-timeout", "4", "--max-time", "8"});
    if (!reply.ok()) return std::nullopt;
    Result<ExtractResp> answer = parse_record<ExtractResp>(reply.body);
    // On any failure the caller keeps the unsigned URL.
    if (!answer || !answer->url) return std::nullopt;
    log_line("[Player] Extracted signed URL: " + *answer->url);
    return std::move(*answer->url);
}

void log_banner(std::string_view url, std::string_view title, std::string_view subtitle,
                std::optional<int64_t> resume_secs) {
    const std::string rule(50, '=');
    log_line(rule);
    log_line("[Player] Launching playback for '" + std::string(title) + "' - '" + std::string(subtitle) + "'");
    if (resume_secs) log_line("[Player] Resume requested at: " + std::to_string(*resume_secs) + "s");
    log_line("[Player] Stream URL: " + std::string(url));
    log_line(rule);
}

// mpv counts as available when it answers "--version" through PATH, or is installed at one of the
// console's two places.
bool mpv_available(const PlayerSetup& setup) {
    // True as soon as mpv can be started; its exit status is not looked at.
    if (Result<CapturedRun> probe = run_captured({"mpv", "--version"}); probe) return true;
    return path_exists(setup.system_mpv) || path_exists(setup.sdcard_mpv);
}

std::string mpv_program(const PlayerSetup& setup) {
    // The SD-card copy wins over the system one; the bare name "mpv" relies on PATH, which may be
    // how mpv_available found it.
    if (path_exists(setup.sdcard_mpv)) return setup.sdcard_mpv;
    if (path_exists(setup.system_mpv)) return setup.system_mpv;
    return "mpv";
}

std::vector<std::string> mpv_argv(std::string program, std::string_view url, std::optional<int64_t> resume_secs) {
    std::vector<std::string> argv{std::move(program),    "--fs", "--vo=gpu", "--hwdec=auto", "--force-window=yes",
                                  "--demuxer-max-bytes=32M"};
    // Options come before the URL, so "--start" is read as an option.
    if (wants_seek(resume_secs)) argv.push_back("--start=" + std::to_string(*resume_secs));
    argv.emplace_back(url);
    return argv;
}

// Runs mpv and waits for it; the error is the start failure's OS error text.
[[nodiscard]] Status run_mpv(std::string_view url, std::optional<int64_t> resume_secs, const PlayerSetup& setup) {
    std::string program = mpv_program(setup);
    log_line("[Player] Spawning MPV: " + program);
    Result<ExitStatus> run = run_inherited(mpv_argv(std::move(program), url, resume_secs));
    // Only a failure to start is an error; mpv exiting with an error still counts as played.
    if (!run) return make_error(run.error());
    log_line("[Player] MPV playback ended.");
    return {};
}

PlaybackResult choose_and_play(Framebuffer& fb, std::string_view url, std::string_view title,
                               std::string_view subtitle, std::optional<int64_t> resume_secs,
                               const PlayerSetup& setup) {
    // Probed once, before the build-specific branch.
    const bool has_mpv = mpv_available(setup);
    if constexpr (config::kDeviceIndependent) {
        // This build has no ffplay step: without mpv it goes straight to the session, whether or
        // not hardware_player exists.
        if (!has_mpv) return setup.hardware_session(fb, url, title, subtitle, resume_secs);
        Status mpv = run_mpv(url, resume_secs, setup);
        if (mpv) return {};
        log_line("[Player] Failed to spawn mpv (" + mpv.error() + "). Falling back to tplayerslave.");
        return setup.hardware_session(fb, url, title, subtitle, resume_secs);
    } else {
        const bool has_hardware_player = path_exists(setup.hardware_player);
        // With no mpv and no hardware player, ffplay is the last resort.
        if (!has_mpv && !has_hardware_player) return play_ffplay(url, title, subtitle, resume_secs);
        if (!has_mpv) return setup.hardware_session(fb, url, title, subtitle, resume_secs);
        Status mpv = run_mpv(url, resume_secs, setup);
        if (mpv) return {};
        log_line("[Player] Failed to spawn mpv (" + mpv.error() + "). Falling back...");
        // After mpv fails to start, the hardware player is tried before ffplay.
        if (has_hardware_player) return setup.hardware_session(fb, url, title, subtitle, resume_secs);
        return play_ffplay(url, title, subtitle, resume_secs);
    }
}

}  // namespace

std::string_view action_name(PlaybackAction action) {
    switch (action) {
        case PlaybackAction::NextEpisode: return "NextEpisode";
        case PlaybackAction::PrevEpisode: return "PrevEpisode";
        // Exited breaks to the shared return, so a value outside the enum also reads "Exited".
        case PlaybackAction::Exited: break;
    }
    return "Exited";
}

PlayerSetup PlayerSetup::console() {
    return {.backend_url = std::string(config::kBackendUrl),
            .stream_host = std::string(config::kStreamHost),
            .system_mpv = std::string(config::kSystemMpv),
            .sdcard_mpv = std::string(config::kSdcardMpv),
            .hardware_player = std::string(config::kHardwarePlayer),
            .hardware_session = [](Framebuffer& fb, std::string_view url, std::string_view title,
                                   std::string_view subtitle, std::optional<int64_t> resume_secs) {
                return run_tplayerslave_session(fb, url, title, subtitle, resume_secs);
            }};
}

std::string extract_request_body(std::string_view url) {
    std::string body = "{\"url\":";
    append_json_string(body, url);
    // Example: a"b gives {"url":"a\"b"}.
    body.push_back('}');
    return body;
}

std::string rewrite_stream_scheme(std::string_view url) {
    constexpr std::string_view kHttps = "https://";
    std::string out(url);
    if (url.find("vsmov") != std::string_view::npos || !url.starts_with(kHttps)) return out;
    for (size_t at = out.find(kHttps); at != std::string::npos; at = out.find(kHttps, at + 7))
        out.replace(at, kHttps.size(), "http://");
    return out;
}

PlaybackResult play_video(Framebuffer& fb, std::string_view url, std::string_view title, std::string_view subtitle,
                          std::optional<int64_t> resume_secs) {
    return play_video(fb, url, title, subtitle, resume_secs, PlayerSetup::console());
}

PlaybackResult play_video(Framebuffer& fb, std::string_view given_url, std::string_view title,
                          std::string_view subtitle, std::optional<int64_t> resume_secs, const PlayerSetup& setup) {
    std::string url(given_url);
    // Signing comes first; the signed URL then goes through the scheme rewrite unless it contains
    // "vsmov".
    if (is_vsmov_stream(url, setup)) {
        if (std::optional<std::string> signed_url = request_signed_url(url, setup)) url = std::move(*signed_url);
    }
    url = rewrite_stream_scheme(url);
    log_banner(url, title, subtitle, resume_secs);
    // The banner is logged before the check, so a refused URL still appears in the log.
    if (refuse_option_like_url(url)) return {};
    return choose_and_play(fb, url, title, subtitle, resume_secs, setup);
}

PlaybackResult play_ffplay(std::string_view url, std::string_view title, std::string_view subtitle,
                           std::optional<int64_t> resume_secs) {
    // Checked again because play_ffplay can also be called directly.
    if (refuse_option_like_url(url)) return {};
    log_line("[Player] Spawning FFplay: ffplay -autoexit " + std::string(url));
    std::vector<std::string> argv{"ffplay", "-autoexit", "-window_title",
                                  "[ZR-Cinaro] " + std::string(title) + " - " + std::string(subtitle)};
    if (wants_seek(resume_secs)) {
        argv.emplace_back("-ss");
        argv.push_back(std::to_string(*resume_secs));
    }
    argv.emplace_back(url);
    // A spawn failure is only logged; the result is the default either way.
    if (Result<ExitStatus> run = run_inherited(argv); !run) {
        log_line("[Player] Failed to spawn ffplay (" + run.error() + "). Please install mpv or ffmpeg/ffplay.");
    } else {
        log_line("[Player] FFplay playback ended.");
    }
    return {};
}

}  // namespace zr
