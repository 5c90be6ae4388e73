/*
 * Both ways of running curl first refuse a URL that begins with "-", then build the same argument
 * vector: "curl", the caller's options, the URL, then `after_url`. curl_capture runs it captured
 * and folds the process result into a CurlReply; curl_to_file runs it with inherited streams and
 * returns the exit status as it is.
 */
#include "cinaro/curl.h"

namespace zr {

namespace {

// The status text of a refused URL, shown where a curl exit status would be.
constexpr std::string_view kRefusedUrl = "refused: URL begins with \"-\"";

// Only a leading '-' is refused; an empty URL passes through to curl.
bool url_refused(std::string_view url) { return !url.empty() && url.front() == '-'; }

std::vector<std::string> curl_argv(std::vector<std::string> options, std::string_view url,
                                   const std::vector<std::string>& after_url) {
    std::vector<std::string> argv;
    // Two extra slots: one for the program name and one for the URL.
    argv.reserve(options.size() + after_url.size() + 2);
    argv.emplace_back("curl");
    // The options are owned by value, so each string is moved into the vector rather than copied.
    for (std::string& o : options) argv.push_back(std::move(o));
    argv.emplace_back(url);
    argv.insert(argv.end(), after_url.begin(), after_url.end());
    return argv;
}

}  // namespace

CurlReply curl_capture(std::vector<std::string> options, std::string_view url,
                       const std::vector<std::string>& after_url) {
    CurlReply reply;
    if (url_refused(url)) {
        // The outcome stays at its default, Failed, so a refused URL looks like any failed request
        // to the caller.
        reply.text = kRefusedUrl;
        return reply;
    }
    Result<CapturedRun> run = run_captured(curl_argv(std::move(options), url, after_url));
    if (!run) {
        reply.outcome = CurlOutcome::StartFailed;
        reply.text = run.error();
        return reply;
    }
    // A zero exit with empty output is also a failure: the reply keeps Failed and carries the
    // status text instead of an empty body.
    if (!run->status.success() || run->out.empty()) {
        reply.text = run->status.text();
        return reply;
    }
    reply.outcome = CurlOutcome::Ok;
    reply.body = std::move(run->out);
    return reply;
}

Result<ExitStatus> curl_to_file(std::vector<std::string> options, std::string_view url,
                                const std::vector<std::string>& after_url) {
    if (url_refused(url)) return make_error(std::string(kRefusedUrl));
    return run_inherited(curl_argv(std::move(options), url, after_url));
}

}  // namespace zr
