/*
 * Makes a downloaded HLS playlist usable from a local file. prepare_hls_playlist filters the URL,
 * fetches the text with curl and writes rewrite_playlist's output. rewrite_playlist splits the
 * text into lines and maps each one through absolute_line. absolute_line resolves "/path" lines
 * with playlist_origin and other relative lines with playlist_base.
 */
#include "player/hls.h"

#include <filesystem>

#include "cinaro/curl.h"
#include "common/config.h"
#include "common/log.h"
#include "common/text.h"

namespace zr {

namespace {

// Scheme and host (with the port) of `url`; the base stands in when the URL has no "://" or no
// "/" after it.
std::string_view playlist_origin(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return playlist_base(url);
    const size_t path = url.find('/', scheme + 3);
    if (path == std::string_view::npos) return playlist_base(url);
    return url.substr(0, path);
}

std::string absolute_line(std::string_view line, std::string_view url) {
    // Comment and tag lines and lines that are already absolute pass through unchanged.
    if (line.starts_with('#') || line.starts_with("http://") || line.starts_with("https://")) return std::string(line);
    if (line.starts_with('/')) return std::string(playlist_origin(url)).append(line);
    return std::string(playlist_base(url)).append(line);
}

}  // namespace

std::string_view playlist_base(std::string_view url) {
    const size_t slash = url.rfind('/');
    // Keeps the slash, so a relative line can be appended directly.
    return slash == std::string_view::npos ? url : url.substr(0, slash + 1);
}

std::string rewrite_playlist(std::string_view text, std::string_view url) {
    const std::string decoded = lossy_utf8(text);
    std::string out;
    std::string_view rest = decoded;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // Trimming takes any "\r" of a CRLF ending with it, as it is white space.
        const std::string_view line = trim_unicode_whitespace(rest.substr(0, end));
        // A last line without "\n" is still handled: substr(0, npos) takes all that is left.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty()) continue;
        out += absolute_line(line, url);
        out.push_back('\n');
    }
    return out;
}

std::optional<std::string> prepare_hls_playlist(std::string_view url) {
    return prepare_hls_playlist(url, std::string(config::kPlayerDir));
}

std::optional<std::string> prepare_hls_playlist(std::string_view url, const std::string& player_dir) {
    // Only a loose filter: any URL that starts with "http" and contains "m3u8" anywhere, including
    // its query, passes.
    if (!url.starts_with("http") || url.find("m3u8") == std::string_view::npos) return std::nullopt;
    std::error_code ignored;
    // A failed mkdir is ignored here; it surfaces as a failed write below.
    std::filesystem::create_directories(player_dir, ignored);
    CurlReply reply = curl_capture({"-k", "-s", "-L", "--connect-timeout", "5", "--max-time", "10"}, url);
    if (!reply.ok()) return std::nullopt;
    std::string path = player_dir + "/stream.m3u8";
    // Each call overwrites the same "stream.m3u8".
    if (!write_file(path, rewrite_playlist(reply.body, url))) return std::nullopt;
    log_line("[Player] Successfully prepared local rewritten HLS playlist: " + path);
    return path;
}

}  // namespace zr
