/*
 * Asks the store for its catalogue with curl, parses the answer as JSON, takes the first object in
 * its "apps" array whose "id" is "zr-cinaro" and turns that entry into an UpdateInfo, with a fixed
 * fallback for each field that is missing or not a string. Parsing runs in two passes: a plain
 * parse with exceptions off, and only when that fails a SAX pass whose sole job is the error text.
 * Versions are compared as lists of numbers, which version_piece_value and version_parts read
 * piece by piece. update_check_thread wraps one check and sends its result as Checked on the
 * update channel.
 */
#include "updater/update_check.h"

#include <nlohmann/json.hpp>

#include "cinaro/curl.h"
#include "cinaro/json_record.h"
#include "common/log.h"
#include "common/text.h"
#include "common/version.h"

namespace zr {

namespace {

using Json = nlohmann::json;

// Reads the JSON text only to learn why it does not parse; the lexer's message, naming where the
// fault lies, is what the user sees.
struct ParseErrorReader {
    // The lexed text the SAX pass reads, kept so that parse_error can point into it; error stays
    // empty until a fault is met.
    std::string_view text;
    std::string error;

    // Every value callback accepts, so the SAX pass stops only at a syntax fault.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(std::string&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    // Returning false ends sax_parse at the first fault, so only that fault's message is kept.
    bool parse_error(std::size_t chars_read, const std::string&, const nlohmann::detail::exception& ex) {
        error = json_lexer_error(text, chars_read, ex.what());
        return false;
    }
};

[[nodiscard]] Result<Json> parse_json(std::string_view text) {
    Json value;
    Status s = lex_json_text(text, [&](std::string_view lexed) -> Status {
        // With exceptions off, bad text gives a discarded value instead of a throw, and the
        // costlier SAX pass runs only in that case.
        value = Json::parse(lexed.begin(), lexed.end(), nullptr, false);
        if (!value.is_discarded()) return {};
        ParseErrorReader reader{lexed, {}};
        (void)Json::sax_parse(lexed.begin(), lexed.end(), &reader);
        // The fixed text covers a SAX pass that reports no fault although the first parse failed.
        return make_error(reader.error.empty() ? "invalid JSON" : reader.error);
    });
    // The text is shown on the update page: one line of valid UTF-8, whatever the answer holds.
    if (!s) return make_error(one_line_text(s.error()));
    return value;
}

// A key that is present but holds another kind falls back too, e.g. "version": 2 gives "1.0.1".
std::string text_field(const Json& entry, const char* key, std::string_view fallback) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Entries that are not objects, and ids that are not strings, are skipped instead of failing the
// check; the first match wins.
const Json* find_app_entry(const Json& apps) {
    for (const Json& entry : apps) {
        if (!entry.is_object()) continue;
        const auto id = entry.find("id");
        if (id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == "zr-cinaro") return &entry;
    }
    return nullptr;
}

UpdateInfo update_info_from(const Json& entry, std::string_view store_url) {
    UpdateInfo info;
    info.id = "zr-cinaro";
    info.name = text_field(entry, "name", "ZR-Cinaro");
    info.version = text_field(entry, "version", "1.0.1");
    info.size = text_field(entry, "size", "8.7 MB");
    info.download_url = text_field(entry, "downloadUrl", std::string(store_url) + "/api/v1/apps/zr-cinaro/download");
    // "description" stands in only for a missing tagline, not for one of the wrong kind.
    const char* tagline_key = entry.contains("tagline") ? "tagline" : "description";
    info.tagline = text_field(entry, tagline_key, "Rạp phim cầm tay tối ưu cho TrimUI");
    // Compared against the fallback version as well when the store gives none.
    info.is_newer = is_newer_version(info.version);
    return info;
}

}  // namespace

namespace detail {

// "+7" gives 7 and "007" gives 7; "", "+", "7a" and "4294967296" give -1. Checking after each
// digit keeps the value far below int64's limit.
int64_t version_piece_value(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return -1;
    int64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > UINT32_MAX) return -1;
    }
    return value;
}

}  // namespace detail

std::vector<uint32_t> parse_version(std::string_view text) {
    std::vector<uint32_t> parts;
    version_parts(text, [&](uint32_t part) { parts.push_back(part); });
    return parts;
}

// Only the remote side loses its leading "v"s; APP_VERSION is parsed as it stands.
bool is_newer_version(std::string_view remote) {
    while (!remote.empty() && remote.front() == 'v') remote.remove_prefix(1);
    const std::vector<uint32_t> theirs = parse_version(remote);
    const std::vector<uint32_t> ours = parse_version(APP_VERSION);
    // The first differing part decides: "1.2.0" against "1.10" stops at 2 < 10 and gives false.
    for (size_t i = 0; i < theirs.size() && i < ours.size(); ++i) {
        if (theirs[i] != ours[i]) return theirs[i] > ours[i];
    }
    // All shared parts are equal, so the longer list wins: "1.0.0" counts as newer than "1.0".
    return theirs.size() > ours.size();
}

Result<UpdateInfo> check_update() { return check_update(config::kAppStoreUrl); }

Result<UpdateInfo> check_update(std::string_view store_url) {
    // Used only to name the store in the error texts.
    const std::string host(store_host(store_url));
    const std::string url = std::string(store_url) + "/api/v1/apps";
    log_line("[Updater] Checking update from: " + url);
    // The answer decides which package is later downloaded and run, so unlike the catalogue
    // requests this one keeps curl's certificate check: a stranger on the network must not be
    // able to answer in the store's place.
    CurlReply reply = curl_capture({"-sL", "--max-time", "8", "-A", "ZR-Cinaro-Handheld-Updater"}, url);
    // Only a curl that could not be started gets its own text; every other failed reply reads as
    // an unreachable store.
    if (reply.outcome == CurlOutcome::StartFailed) return make_error("Không thể chạy curl: " + reply.text);
    if (!reply.ok()) return make_error("Không thể kết nối đến máy chủ " + host);

    Result<Json> catalogue = parse_json(lossy_utf8(reply.body));
    if (!catalogue) return make_error("Lỗi dữ liệu JSON từ máy chủ: " + catalogue.error());
    const Json& root = *catalogue;
    // root.end() stands for "no apps array", so a root that is not an object and one without the
    // key end in the same error.
    const auto apps = root.is_object() ? root.find("apps") : root.end();
    if (apps == root.end() || !apps->is_array()) return make_error("Dữ liệu danh mục ứng dụng không hợp lệ từ " + host);
    const Json* entry = find_app_entry(*apps);
    if (entry == nullptr) return make_error("Không tìm thấy ứng dụng 'zr-cinaro' trong kho " + host);

    UpdateInfo info = update_info_from(*entry, store_url);
    log_line("[Updater] Remote version: " + info.version +
             ", Current version: " + std::string(APP_VERSION) + ", IsNewer: " + (info.is_newer ? "true" : "false"));
    return info;
}

// The send's result is ignored: a result whose receiver is gone is simply dropped.
void update_check_thread(UpdateSender sender, std::string store_url) {
    Result<UpdateInfo> result = check_update(store_url);
    (void)sender.send(UpdateEvent{UpdateEvent::Checked{std::move(result)}});
}

}  // namespace zr
