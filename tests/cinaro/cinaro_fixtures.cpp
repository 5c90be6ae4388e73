/*
 * Test fixtures. LocalServer runs server.py with its standard output captured, reads the port from
 * the first line it prints and keeps the request log in its own temporary folder. FakePrograms
 * puts its temporary folder first on PATH and writes shell scripts there that log each call's
 * arguments before running the given behaviour; calls reads that log back into one argument list
 * per call. StderrCapture points fd 2 at a file while it lives and restores the saved descriptor
 * when it goes.
 */
#include "cinaro_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "common/text.h"

namespace zr::test {

namespace {

// getline drops each '\n', and a last line without one is still kept; empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

LocalServer::LocalServer() : LocalServer("home.json") {}

// dir_ is declared before log_path_, so the folder exists when the log path is made from it.
LocalServer::LocalServer(const std::string& home_fixture) : log_path_(dir_.file("requests.log")) {
    Result<ChildProcess> child =
        ChildProcess::spawn({"python3", fixture_path("cinaro", "server.py"), fixture_path("cinaro", ""), log_path_,
                             "--home", home_fixture},
                            ChildStdio::Capture);
    // A server that cannot be started or gives no port ends the whole test process.
    if (!child) std::abort();
    child_ = std::make_unique<ChildProcess>(std::move(child).value());
    std::string port;
    char c;
    while (::read(child_->stdout_fd(), &c, 1) == 1 && c != '\n') port.push_back(c);
    if (port.empty()) std::abort();
    base_url_ = "http://127.0.0.1:" + port;
}

std::vector<std::string> LocalServer::requests() const { return split_lines(read_file(log_path_).value_or("")); }

FakePrograms::FakePrograms() {
    const char* old = std::getenv("PATH");
    // When PATH is unset, the usual system folders keep real programs reachable behind the fakes.
    const std::string value = dir_.path() + ":" + (old ? old : "/usr/bin:/bin");
    path_ = std::make_unique<ScopedEnv>("PATH", value.c_str());
}

std::string FakePrograms::add(const std::string& name, const std::string& behaviour) {
    const std::string log_path = dir_.file(name + ".calls");
    // Each argument goes on its own line, and a "--" line closes the call; logging comes before
    // the behaviour, so a script that kills itself is still recorded.
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_path +
                               "'; done\nprintf -- '--\\n' >> '" + log_path + "'\n" + behaviour + "\n";
    const std::string path = dir_.write(name, script);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::vector<std::string>> FakePrograms::calls(const std::string& name) const {
    // Starts with one open list; each "--" closes it and opens the next, and pop_back drops the
    // last open one. Lines "-s", "--", "a", "--" give [["-s"], ["a"]]; no log gives none.
    std::vector<std::vector<std::string>> calls(1);
    for (const std::string& line : split_lines(read_file(dir_.file(name + ".calls")).value_or(""))) {
        if (line == "--") calls.emplace_back();
        else calls.back().push_back(line);
    }
    calls.pop_back();
    return calls;
}

StderrCapture::StderrCapture() : path_(dir_.file("stderr")) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The original fd 2 is saved before dup2 replaces it, so that the destructor can put it back.
    saved_fd_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
}

std::vector<std::string> StderrCapture::lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (std::string& line : split_lines(read_file(path_).value_or("")))
        if (line.rfind(prefix, 0) == 0) out.push_back(std::move(line));
    return out;
}

std::string fixture_bytes(const std::string& name) { return read_file(fixture_path("cinaro", name)).value(); }

}  // namespace zr::test
