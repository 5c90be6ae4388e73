/*
 * Helpers shared by the tests: paths built into the test build, command lines optionally prefixed
 * by an emulator, a self-removing temporary folder, a scoped environment variable and a shell
 * runner that captures output through files.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/text.h"

namespace zr::test {

std::string fixture_path(const std::string& module, const std::string& name) {
    return std::string(ZR_FIXTURE_DIR) + "/" + module + "/" + name;
}

std::string program_path() { return ZR_PROGRAM_PATH; }

namespace {
std::string under_emulator(const std::string& path) {
    const std::string emulator = ZR_EMULATOR;
    // An empty emulator leaves the path alone; otherwise the emulator is prefixed, separated by
    // one space.
    return emulator.empty() ? path : emulator + " " + path;
}
}  // namespace

std::string program_command() { return under_emulator(program_path()); }

std::string test_program_command() { return under_emulator(ZR_TEST_PROGRAM_PATH); }

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zr-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; without a folder no test can go on, so it aborts.
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) std::abort();
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // The old value is copied because setenv may invalidate the pointer getenv returned.
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    // A null value unsets the variable for the object's lifetime.
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_old_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

CommandOutput run_command(const std::string& command_line) {
    TempDir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    // Input comes from /dev/null, so a command cannot wait on the terminal.
    const std::string full = command_line + " >" + out + " 2>" + err + " </dev/null";
    const int status = std::system(full.c_str());
    CommandOutput r;
    // A command ended by a signal reports -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(out).value_or("");
    r.err = read_file(err).value_or("");
    return r;
}

}  // namespace zr::test
