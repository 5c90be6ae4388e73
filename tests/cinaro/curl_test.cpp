/*
 * Tests of the curl wrappers. Real curl against the loopback server shows how bodies, error pages,
 * empty answers, timeouts and refused connections come out. A fake curl on PATH records argument
 * lists, so the tests can check their order and that URLs shaped like options are refused before
 * any process starts. Further cases cover a curl that cannot be found and one killed by a signal,
 * and check that curl_to_file writes the download to the file named by "-o".
 */
#include "cinaro/curl.h"

#include <gtest/gtest.h>

#include "cinaro_fixtures.h"
#include "common/text.h"

namespace zr {
namespace {

using test::FakeCurl;
using test::LocalServer;

TEST(Curl, RealCurlAgainstTheLocalServer) {
    LocalServer server;
    CurlReply ok = curl_capture({"-s"}, server.base_url() + "/api/videos/good-movie");
    ASSERT_EQ(ok.outcome, CurlOutcome::Ok) << ok.text;
    EXPECT_EQ(ok.body, test::fixture_bytes("detail.json"));

    // An error page is a body like any other: no HTTP status is looked at.
    CurlReply page = curl_capture({"-s"}, server.base_url() + "/api/videos/missing");
    EXPECT_EQ(page.outcome, CurlOutcome::Ok);
    EXPECT_EQ(page.body, test::fixture_bytes("not_found.html"));

    CurlReply empty = curl_capture({"-s"}, server.base_url() + "/empty");
    // An empty body counts as a failure even though curl exited with 0.
    EXPECT_EQ(empty.outcome, CurlOutcome::Failed);
    EXPECT_EQ(empty.text, "exit status: 0");

    CurlReply slow = curl_capture({"-s", "--max-time", "1"}, server.base_url() + "/slow");
    EXPECT_EQ(slow.outcome, CurlOutcome::Failed);
    // 28 is curl's exit code for an operation that ran past its time limit.
    EXPECT_EQ(slow.text, "exit status: 28");

    CurlReply down = curl_capture({"-s"}, "http://127.0.0.1:1/");
    EXPECT_EQ(down.outcome, CurlOutcome::Failed);
    // Nothing listens on port 1, and curl exits with 7 when it cannot connect.
    EXPECT_EQ(down.text, "exit status: 7");
}

TEST(Curl, ArgumentsGoAsGivenWithTheUrlAfterTheOptions) {
    FakeCurl curl("printf 'body'");
    // The space, the "&" and "$HOME" arrive in the fake's log unchanged, because each argument
    // reaches curl as is, with no shell in between.
    CurlReply r = curl_capture({"-X", "POST"}, "http://h/x?a=1&b=two words", {"-d", "{\"url\":\"$HOME\"}"});
    EXPECT_EQ(r.body, "body");
    ASSERT_EQ(curl.calls().size(), 1u);
    EXPECT_EQ(curl.calls()[0],
              (std::vector<std::string>{"-X", "POST", "http://h/x?a=1&b=two words", "-d", "{\"url\":\"$HOME\"}"}));
}

TEST(Curl, UrlThatLooksLikeAnOptionIsRefusedWithoutRunningCurl) {
    FakeCurl curl("printf 'body'");
    test::TempDir dir;
    // A URL of "-o…" would have made curl write a file of its own choosing.
    CurlReply r = curl_capture({"-s"}, "-o" + dir.file("owned"));
    EXPECT_EQ(r.outcome, CurlOutcome::Failed);
    EXPECT_FALSE(r.text.empty());
    Result<ExitStatus> f = curl_to_file({"-s", "-o", dir.file("pkg.zip")}, "--config=/etc/passwd");
    EXPECT_FALSE(f.ok());
    // Neither refused call reached the fake curl.
    EXPECT_TRUE(curl.calls().empty());
}

TEST(Curl, StartFailureAndSignals) {
    {
        // With no curl on PATH the spawn itself fails, and the OS error becomes the text.
        test::ScopedEnv path("PATH", "/nonexistent");
        CurlReply r = curl_capture({"-s"}, "http://h/");
        EXPECT_EQ(r.outcome, CurlOutcome::StartFailed);
        EXPECT_EQ(r.text, "No such file or directory (os error 2)");
    }
    // The script writes some output and then kills itself; that partial body does not make the
    // reply Ok.
    FakeCurl curl("printf 'partial'; kill -9 $$");
    CurlReply r = curl_capture({"-s"}, "http://h/");
    EXPECT_EQ(r.outcome, CurlOutcome::Failed);
    EXPECT_EQ(r.text, "signal: 9 (SIGKILL)");
}

TEST(Curl, FileRunInheritsAndReportsTheExitStatus) {
    LocalServer server;
    test::TempDir dir;
    // Success is judged by curl's exit status and by the bytes written to the file.
    Result<ExitStatus> r = curl_to_file({"-s", "-o", dir.file("p.png")}, server.base_url() + "/posters/poster_300x450.png");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->success());
    EXPECT_EQ(read_file(dir.file("p.png")), test::fixture_bytes("poster_300x450.png"));
}

}  // namespace
}  // namespace zr
