/*
 * Tests the process helpers: run_captured collects stdout and stderr together with an ExitStatus,
 * run_inherited reports start failures the same way, ExitStatus renders exits and signals as text,
 * and ChildProcess kills and reaps on destruction and can be waited on more than once.
 */
#include "common/process.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zr {
namespace {

TEST(Process, CapturesBothStreamsInFullWithoutStalling) {
    // 1 MiB on each stream, far beyond a pipe's buffer: reading one stream at a time would stall.
    Result<CapturedRun> r = run_captured(
        {"sh", "-c", "head -c 1048576 /dev/zero | tr '\\0' o & head -c 1048576 /dev/zero | tr '\\0' e >&2; wait"});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->out, std::string(1048576, 'o'));
    EXPECT_EQ(r->err, std::string(1048576, 'e'));
    EXPECT_TRUE(r->status.success());
}

TEST(Process, StandardInputIsEmpty) {
    // cat ends at once with no output, which shows the child's stdin is empty rather than the
    // test's own.
    Result<CapturedRun> r = run_captured({"cat"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out, "");
    EXPECT_EQ(r->status.text(), "exit status: 0");
}

TEST(Process, StatusTexts) {
    Result<CapturedRun> exit3 = run_captured({"sh", "-c", "exit 3"});
    ASSERT_TRUE(exit3.ok());
    EXPECT_EQ(exit3->status.text(), "exit status: 3");
    EXPECT_FALSE(exit3->status.success());

    // The shell kills itself, so the status comes from a signal, not an exit code.
    Result<CapturedRun> killed = run_captured({"sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(killed.ok());
    EXPECT_EQ(killed->status.text(), "signal: 9 (SIGKILL)");

    // Whether a real core is written depends on the machine; the wait status says it either way.
    EXPECT_EQ(ExitStatus::from_wait_status(SIGSEGV | 0x80).text(), "signal: 11 (SIGSEGV) (core dumped)");
    // A real-time signal has no name in the text, so it ends at the number.
    EXPECT_EQ(ExitStatus::from_wait_status(SIGRTMIN + 1).text(), "signal: " + std::to_string(SIGRTMIN + 1));
}

TEST(Process, StartFailureIsTheOsErrorText) {
    Result<CapturedRun> r = run_captured({"zr-no-such-program-anywhere"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
    test::TempDir dir;
    // The script is written without execute permission, so starting it fails with a different
    // error number than a missing program does.
    Result<CapturedRun> not_executable = run_captured({dir.write("script", "#!/bin/sh\n")});
    ASSERT_FALSE(not_executable.ok());
    EXPECT_EQ(not_executable.error(), "Permission denied (os error 13)");
    Result<ExitStatus> i = run_inherited({"zr-no-such-program-anywhere"});
    ASSERT_FALSE(i.ok());
    EXPECT_EQ(i.error(), "No such file or directory (os error 2)");
}

// Leaving scope without waiting must kill the child and reap it. If it were not reaped, the
// process id would still name a zombie, and kill(pid, 0) would succeed.
TEST(Process, OwnerKillsAndReapsAChildItDidNotWaitFor) {
    pid_t pid;
    {
        Result<ChildProcess> child = ChildProcess::spawn({"sleep", "30"}, ChildStdio::Inherit);
        ASSERT_TRUE(child.ok());
        pid = child->pid();
        EXPECT_FALSE(child->try_wait().has_value());
    }
    // Reaped: the process id no longer names a process, not even a zombie.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(Process, WaitAfterKillReportsTheSignal) {
    Result<ChildProcess> child = ChildProcess::spawn({"sleep", "30"}, ChildStdio::Capture);
    ASSERT_TRUE(child.ok());
    child->kill(SIGTERM);
    EXPECT_EQ(child->wait().text(), "signal: 15 (SIGTERM)");
    // A second wait returns the same status, so the status is kept after the first reap.
    EXPECT_EQ(child->wait().text(), "signal: 15 (SIGTERM)");
}

}  // namespace
}  // namespace zr
