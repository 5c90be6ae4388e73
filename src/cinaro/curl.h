// HTTP requests: every request of the program runs the external `curl` program, found through
// PATH, with an argument vector and never through a shell. Nothing is encoded: the URL goes to curl
// as the caller built it, after the caller's options (and before `after_url`, for the few requests
// whose list continues past the URL).
//
//   CurlReply r = curl_capture({"-k", "-s", "-L"}, url);
//   switch (r.outcome) {
//       case CurlOutcome::StartFailed: log_line("curl failed: " + r.text); break;   // OS error text
//       case CurlOutcome::Failed: log_line("curl returned code: " + r.text); break; // "exit status: 7"
//       case CurlOutcome::Ok: use(r.body); break;
//   }
//
// A URL that begins with "-" would be read by curl as an option (for example "-o" writing a file
// of the server's choosing), so such a request is refused as a failed request without running curl.
// Any thread may make requests; each blocks only its caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/process.h"
#include "common/result.h"

namespace zr {

enum class CurlOutcome {
    StartFailed,  // curl could not be started; `text` is the OS error text
    Failed,       // a non-zero exit, a signal, or code 0 with empty output; `text` is the status text
    Ok,           // `body` is curl's standard output, byte for byte
};

struct CurlReply {
    CurlOutcome outcome = CurlOutcome::Failed;
    std::string text;
    std::string body;

    bool ok() const { return outcome == CurlOutcome::Ok; }
};

// Captured run: empty standard input, standard output and error captured in full, waits for curl.
// Standard error is never looked at and no HTTP status is examined: an error page is a body.
CurlReply curl_capture(std::vector<std::string> options, std::string_view url,
                       const std::vector<std::string>& after_url = {});

// File run (the update package, with "-o" and a path among the options): curl inherits the
// program's standard streams; the value is how curl ended, the error the OS error text of a start
// failure (or the refusal of a URL that begins with "-").
[[nodiscard]] Result<ExitStatus> curl_to_file(std::vector<std::string> options, std::string_view url,
                                              const std::vector<std::string>& after_url = {});

}  // namespace zr
