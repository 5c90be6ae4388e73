#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "common/log.h"

extern char** environ;

namespace zr {

namespace {

const char* signal_name(int sig) {
    switch (sig) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGILL: return "SIGILL";
        case SIGTRAP: return "SIGTRAP";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGKILL: return "SIGKILL";
        case SIGUSR1: return "SIGUSR1";
        case SIGSEGV: return "SIGSEGV";
        case SIGUSR2: return "SIGUSR2";
        case SIGPIPE: return "SIGPIPE";
        case SIGALRM: return "SIGALRM";
        case SIGTERM: return "SIGTERM";
        case SIGSTKFLT: return "SIGSTKFLT";
        case SIGCHLD: return "SIGCHLD";
        case SIGCONT: return "SIGCONT";
        case SIGSTOP: return "SIGSTOP";
        case SIGTSTP: return "SIGTSTP";
        case SIGTTIN: return "SIGTTIN";
        case SIGTTOU: return "SIGTTOU";
        case SIGURG: return "SIGURG";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGVTALRM: return "SIGVTALRM";
        case SIGPROF: return "SIGPROF";
        case SIGWINCH: return "SIGWINCH";
        case SIGIO: return "SIGIO";
        case SIGPWR: return "SIGPWR";
        case SIGSYS: return "SIGSYS";
        default: return nullptr;
    }
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pair of close-on-exec pipe ends, closed when it goes. Close-on-exec keeps children that other
// threads start meanwhile from holding them open; the copies made for a child lose that flag.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_fd(read_end);
        close_fd(write_end);
    }
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
};

// The paths execve tries for `name`, in the order execvp would: the name itself when it holds a
// "/", otherwise each folder of PATH. Built before the fork, since the child may only make
// async-signal-safe calls.
std::vector<std::string> exec_candidates(const std::string& name) {
    if (name.find('/') != std::string::npos) return {name};
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out.push_back((dir.empty() ? std::string(".") : dir) + "/" + name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// In the child after fork: set up the streams, exec, and on failure report errno through `report`.
[[noreturn]] void exec_child(const std::vector<const char*>& candidates, char* const* argv, ChildStdio stdio,
                             int out_fd, int err_fd, int report) {
    if (stdio == ChildStdio::Capture) {
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
            ::dup2(err_fd, STDERR_FILENO) < 0) {
            const int e = errno;
            (void)!::write(report, &e, sizeof e);
            ::_exit(127);
        }
        if (null_fd > STDERR_FILENO) ::close(null_fd);
    }
    int error = ENOENT;
    for (const char* path : candidates) {
        ::execve(path, argv, environ);
        // Like execvp: a candidate that exists but cannot be run is remembered, a missing one skipped.
        if (errno != ENOENT && errno != ENOTDIR) error = errno;
    }
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// Appends what is readable on `fd` to `out`; false once the pipe has reached its end.
bool drain_some(int fd, std::string& out) {
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;  // end of the pipe, or an error that ends it just the same
    }
}

}  // namespace

ExitStatus ExitStatus::from_wait_status(int wstatus) {
    ExitStatus s;
    if (WIFEXITED(wstatus)) {
        s.exited = true;
        s.code = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        s.signal = WTERMSIG(wstatus);
        s.core_dumped = WCOREDUMP(wstatus);
    }
    return s;
}

std::string ExitStatus::text() const {
    if (exited) return "exit status: " + std::to_string(code);
    std::string t = "signal: " + std::to_string(signal);
    if (const char* name = signal_name(signal)) t += std::string(" (") + name + ")";
    if (core_dumped) t += " (core dumped)";
    return t;
}

// fork and execve rather than posix_spawn: an exec failure must come back as the start failure
// it is, and posix_spawn cannot report it where the platform emulates vfork (qemu-user, which
// runs the cross builds' tests).
Result<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv, ChildStdio stdio) {
    if (argv.empty()) return make_error(os_error_text(EINVAL));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> candidates = exec_candidates(argv[0]);
    std::vector<const char*> candidate_ptrs;
    for (const std::string& c : candidates) candidate_ptrs.push_back(c.c_str());

    Pipe out, err, report;
    if (!report.open()) return make_error(os_error_text(errno));
    if (stdio == ChildStdio::Capture && (!out.open() || !err.open())) return make_error(os_error_text(errno));
    const pid_t pid = ::fork();
    if (pid < 0) return make_error(os_error_text(errno));
    if (pid == 0) exec_child(candidate_ptrs, args.data(), stdio, out.write_end, err.write_end, report.write_end);
    close_fd(report.write_end);
    close_fd(out.write_end);
    close_fd(err.write_end);

    ChildProcess child;
    child.pid_ = pid;
    // The report pipe closes unread when the exec succeeds; otherwise it carries the errno.
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(report.read_end, &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        (void)child.wait();
        return make_error(os_error_text(child_errno));
    }
    child.out_fd_ = std::exchange(out.read_end, -1);
    child.err_fd_ = std::exchange(err.read_end, -1);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        out_fd_ = std::exchange(other.out_fd_, -1);
        err_fd_ = std::exchange(other.err_fd_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
    close_fd(out_fd_);
    close_fd(err_fd_);
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }
    pid_ = -1;
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    int wstatus = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &wstatus, 0);
    } while (r < 0 && errno == EINTR);
    // A child that cannot be waited for (someone else reaped it) counts as a failed run.
    status_ = r == pid_ ? ExitStatus::from_wait_status(wstatus) : ExitStatus{true, -1, 0, false};
    return *status_;
}

std::optional<ExitStatus> ChildProcess::try_wait() {
    if (status_) return status_;
    int wstatus = 0;
    const pid_t r = ::waitpid(pid_, &wstatus, WNOHANG);
    if (r == 0) return std::nullopt;
    if (r < 0 && errno == EINTR) return std::nullopt;
    status_ = r == pid_ ? ExitStatus::from_wait_status(wstatus) : ExitStatus{true, -1, 0, false};
    return status_;
}

void ChildProcess::kill(int signal) {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

Result<CapturedRun> run_captured(const std::vector<std::string>& argv) {
    Result<ChildProcess> child = ChildProcess::spawn(argv, ChildStdio::Capture);
    if (!child) return make_error(child.error());
    CapturedRun run;
    pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            if (!drain_some(fds[i].fd, *sinks[i])) fds[i].fd = -1;  // poll skips negative fds
        }
    }
    run.status = child->wait();
    return run;
}

void open_missing_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open by now, so the new one takes exactly this number.
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0 || null_fd == fd) continue;
        ::dup2(null_fd, fd);
        ::close(null_fd);
    }
}

Result<ExitStatus> run_inherited(const std::vector<std::string>& argv) {
    Result<ChildProcess> child = ChildProcess::spawn(argv, ChildStdio::Inherit);
    if (!child) return make_error(child.error());
    return child->wait();
}

}  // namespace zr
