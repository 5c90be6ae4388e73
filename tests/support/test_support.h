// Helpers shared by the tests: fixture files, temporary folders, environment overrides and the
// program under test.
#pragma once

#include <string>

namespace zr::test {

// Path of tests/fixtures/<module>/<name>.
std::string fixture_path(const std::string& module, const std::string& name);

// Path of the built program.
std::string program_path();

// A shell word that runs the built program, under the emulator in cross builds.
std::string program_command();

// The same for the test build of the program, whose servers ZR_TEST_BACKEND_URL and
// ZR_TEST_STORE_URL may set.
std::string test_program_command();

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `content` to file `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

// Sets (or, with a null value, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

// Output of a child run by run_command: exit code (or -1), standard output and standard error.
struct CommandOutput {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line (tests only) and captures its output.
CommandOutput run_command(const std::string& command_line);

}  // namespace zr::test
