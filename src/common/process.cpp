#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    SpawnSetup() { posix_spawn_file_actions_init(&actions); }
    ~SpawnSetup() { posix_spawn_file_actions_destroy(&actions); }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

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

Result<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv, ChildStdio stdio) {
    if (argv.empty()) return make_error(os_error_text(EINVAL));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Pipes are close-on-exec so that children started meanwhile by other threads do not keep
    // them open; the duplicates made for this child lose that flag.
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    SpawnSetup setup;
    if (stdio == ChildStdio::Capture) {
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
        if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
            const int e = errno;
            close_fd(out_pipe[0]);
            close_fd(out_pipe[1]);
            return make_error(os_error_text(e));
        }
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, out_pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, err_pipe[1], STDERR_FILENO);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &setup.actions, nullptr, args.data(), environ);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (rc != 0) {
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        return make_error(os_error_text(rc));
    }
    ChildProcess child;
    child.pid_ = pid;
    child.out_fd_ = out_pipe[0];
    child.err_fd_ = err_pipe[0];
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

Result<ExitStatus> run_inherited(const std::vector<std::string>& argv) {
    Result<ChildProcess> child = ChildProcess::spawn(argv, ChildStdio::Inherit);
    if (!child) return make_error(child.error());
    return child->wait();
}

}  // namespace zr
