// Diagnostics: every log line of the program goes to standard error, one line per event, in one
// write so that lines of different threads never interleave. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

namespace zr {

// Writes `line` followed by a line feed to standard error.
void log_line(std::string_view line);

// Ends the program abnormally with `message` on standard error (an internal fault).
[[noreturn]] void fatal(std::string_view message);

// The text of an errno value as the operating system reports it, e.g. "No such file or directory (os error 2)".
std::string os_error_text(int errnum);

}  // namespace zr
