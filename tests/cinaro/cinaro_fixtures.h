// Fixtures of the catalogue tests: the loopback HTTP server, a fake `curl` on PATH that records its
// argument lists, and standard-error capture for log lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/process.h"
#include "support/test_support.h"

namespace zr::test {

// tests/fixtures/cinaro/server.py on 127.0.0.1 with a free port; killed when this object goes.
class LocalServer {
public:
    LocalServer();
    // A server whose home list is fixture `home_fixture` (a path relative to the catalogue fixtures)
    // with "{base}" replaced by the server's own address, so that its posters live on the server.
    explicit LocalServer(const std::string& home_fixture);
    const std::string& base_url() const { return base_url_; }
    // "GET <path>" for every request served so far, in order.
    std::vector<std::string> requests() const;

private:
    TempDir dir_;
    std::string log_path_;
    std::unique_ptr<ChildProcess> child_;
    std::string base_url_;
};

// A folder put first on PATH that holds fake programs: shell scripts that append their arguments,
// one per line followed by a line "--", to a log of their own, then run their behaviour (shell
// commands).
class FakePrograms {
public:
    FakePrograms();
    // Adds program `name` with `behaviour`; returns its path.
    std::string add(const std::string& name, const std::string& behaviour);
    // The argument list of each call of `name`, in order.
    std::vector<std::vector<std::string>> calls(const std::string& name) const;
    const std::string& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::unique_ptr<ScopedEnv> path_;
};

// A fake "curl" on PATH (see FakePrograms).
class FakeCurl {
public:
    explicit FakeCurl(const std::string& behaviour) { programs_.add("curl", behaviour); }
    // The argument list of each call, in order.
    std::vector<std::vector<std::string>> calls() const { return programs_.calls("curl"); }
    const std::string& dir() const { return programs_.dir(); }

private:
    FakePrograms programs_;
};

// Captures what is written to standard error (fd 2) while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // The lines written so far that begin with `prefix` (other threads may log meanwhile).
    std::vector<std::string> lines(const std::string& prefix = "") const;

private:
    TempDir dir_;
    std::string path_;
    int saved_fd_ = -1;
};

// The bytes of fixture `name` of the catalogue tests.
std::string fixture_bytes(const std::string& name);

}  // namespace zr::test
