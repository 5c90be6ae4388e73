/*
 * Writes each log line to standard error as a single buffer, looping until every byte has gone
 * out.
 */
#include "common/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zr {

namespace {
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        // An interrupted write is retried; any other error silently drops the rest of the line.
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}
}  // namespace

void log_line(std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    write_all(STDERR_FILENO, buf);
}

void fatal(std::string_view message) {
    log_line(message);
    // The message is written before the abort so that it survives the crash.
    std::abort();
}

std::string os_error_text(int errnum) {
    char buf[256];
    // GNU strerror_r returns the message, which may or may not be in buf.
    const char* msg = ::strerror_r(errnum, buf, sizeof buf);
    return std::string(msg) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace zr
