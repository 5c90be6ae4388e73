// Child processes: the one runner behind every external program of zr-cinaro (curl, the players,
// the mixer commands, chmod). A child gets an argument vector, never a shell; the program is
// looked up through PATH.
//
//   Result<CapturedRun> r = run_captured({"curl", "-s", url});
//   if (!r) log_line("could not start curl: " + r.error());            // OS error text
//   else if (!r->status.success()) log_line(r->status.text());        // "exit status: 7"
//   else use(r->out);
//
//   Result<ChildProcess> child = ChildProcess::spawn({"mpv", url}, ChildStdio::Inherit);
//   ... child->try_wait() ... child->kill(SIGTERM) ... child->wait();
//
// A `ChildProcess` owns its child: when it is destroyed before the child has been waited for, it
// kills the child and reaps it, so no child outlives its owner unnoticed and no zombie is left.
// Any thread may run children; each `ChildProcess` object is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace zr {

// How a child ended.
struct ExitStatus {
    bool exited = false;       // a normal exit with `code`; otherwise killed by `signal`
    int code = 0;
    int signal = 0;
    bool core_dumped = false;

    static ExitStatus from_wait_status(int wstatus);
    // Exit code 0.
    bool success() const { return exited && code == 0; }
    // "exit status: N", or "signal: N (NAME)" with " (core dumped)" when a core was written.
    std::string text() const;
};

enum class ChildStdio {
    // Standard input, output and error are the program's own.
    Inherit,
    // Standard input is empty (the child reads end of input at once); standard output and
    // standard error are pipes that the owner reads.
    Capture,
};

class ChildProcess {
public:
    // Starts argv[0] (looked up through PATH) with `argv`. The error is the operating system's
    // text, e.g. "No such file or directory (os error 2)".
    [[nodiscard]] static Result<ChildProcess> spawn(const std::vector<std::string>& argv, ChildStdio stdio);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Read ends of the child's standard output and error (Capture only; -1 otherwise). They stay
    // owned by this object.
    int stdout_fd() const { return out_fd_; }
    int stderr_fd() const { return err_fd_; }

    // Waits for the child to end and reaps it. Waiting again gives the same status.
    ExitStatus wait();
    // The status when the child has ended (reaping it), nothing while it runs.
    std::optional<ExitStatus> try_wait();
    // Sends `signal` to a child that has not been reaped yet.
    void kill(int signal);

private:
    ChildProcess() = default;
    void release();

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::optional<ExitStatus> status_;
};

// A finished captured run: how the child ended and everything it wrote.
struct CapturedRun {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Runs `argv` with empty standard input, reads its standard output and standard error in full
// (both at once, so a child that fills one pipe while we read the other cannot stall) and waits
// for it. The error is the start failure's OS error text.
[[nodiscard]] Result<CapturedRun> run_captured(const std::vector<std::string>& argv);

// Runs `argv` with the program's own standard streams and waits for it.
[[nodiscard]] Result<ExitStatus> run_inherited(const std::vector<std::string>& argv);

// Opens "/dev/null" onto each of the standard descriptors 0, 1 and 2 that is not open, and touches
// nothing else. A launcher may start the program with one of them closed; the next file opened
// would then take its number, so that the terminal reader would read the screen device as key
// presses or log lines would be written into a poster file. The program's very first step, before
// any thread starts; the descriptors are inherited by its children like any standard descriptor.
void open_missing_standard_descriptors();

}  // namespace zr
