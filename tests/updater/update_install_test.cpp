/*
 * Tests the installer end to end through InstallFixture, whose install returns progress events as
 * strings. The expected lists run 15, 50, 75, 95 and 100, then "Done <version>", or stop at an
 * "Error ..." line. Packages come from LocalServer's /local paths or from a FakeCurl script that
 * copies a prepared zip to the output path. The cases cover the download's arguments and failures,
 * the minimum package size, unpacking, the chmod step and removal of the downloaded package.
 */
#include "updater/update_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cinaro/cinaro_fixtures.h"
#include "common/text.h"
#include "install_fixture.h"
#include "package_fixture.h"

namespace zr {
namespace {

using test::FakeCurl;
using test::InstallFixture;
using test::mode_of;
using test::LocalServer;
using test::TempDir;

// A package of a real package's size: a launcher, two programs and padding.
void write_package(const std::string& path) {
    // The launcher and program are recorded as 0644, so only the chmod step can make them
    // executable. 60,000 incompressible bytes keep the package above the 50,000-byte minimum.
    test::write_zip(path, {{"launch.sh", "#!/bin/sh\n", 0100644},
                           {"bin/zr-cinaro", "program", 0100644},
                           {"bin/.hidden", "hidden", 0100644},
                           {"bin/helper", "helper"},
                           {"data/pad.bin", test::incompressible(60'000)}});
}

TEST(UpdateInstall, DownloadsUnpacksAndMakesTheProgramsExecutable) {
    LocalServer server;
    InstallFixture f;
    const std::string source = f.tmp.file("served.zip");
    write_package(source);
    ::mkdir(f.paths.app_dir.c_str(), 0755);
    ASSERT_TRUE(write_file(f.at("history.json"), "[]"));

    test::StderrCapture log;
    const std::string url = server.base_url() + "/local" + source;
    EXPECT_EQ(f.install(url), (std::vector<std::string>{"15", "50", "75", "95", "100", "Done 1.0.1"}));
    // Exactly two [Updater] lines are logged: one before the download and one before extraction.
    EXPECT_EQ(log.lines("[Updater]"), (std::vector<std::string>{"[Updater] Starting download from: " + url,
                                                                 "[Updater] Extracting package into: " +
                                                                     f.paths.app_dir}));
    EXPECT_FALSE(path_exists(f.paths.package));
    EXPECT_EQ(read_file(f.at("bin/zr-cinaro")), "program");
    EXPECT_EQ(read_file(f.at("history.json")), "[]");  // what the package does not hold stays
    // chmod +x over the launcher and bin/*, hidden files excepted.
    EXPECT_TRUE(mode_of(f.at("launch.sh")) & 0100);
    EXPECT_TRUE(mode_of(f.at("bin/zr-cinaro")) & 0100);
    // helper already gets 0755 when unpacked; .hidden keeps its recorded 0644 because dot names
    // are passed over by the chmod.
    EXPECT_EQ(mode_of(f.at("bin/helper")), 0755u);
    EXPECT_EQ(mode_of(f.at("bin/.hidden")), 0644u);
}

TEST(UpdateInstall, CurlGetsAnArgumentVectorAndFailuresEndTheInstall) {
    InstallFixture f;
    const std::string source = f.tmp.file("served.zip");
    write_package(source);
    {
        // "$5" is the fifth argument, the path after -o in "-sL --max-time 180 -o <path> <url>".
        FakeCurl curl("cp '" + source + "' \"$5\"");
        EXPECT_EQ(f.install("http://store.invalid/pkg.zip?a=1&b=$(id)").back(), "Done 1.0.1");
        // The URL's & and $(id) reach curl as one untouched argument, so no shell interprets them.
        EXPECT_EQ(curl.calls(), (std::vector<std::vector<std::string>>{
                                    {"-sL", "--max-time", "180", "-o", f.paths.package,
                                     "http://store.invalid/pkg.zip?a=1&b=$(id)"}}));
    }
    {
        FakeCurl curl("echo partial > \"$5\"; exit 22");
        EXPECT_EQ(f.install("http://x/p.zip"),
                  (std::vector<std::string>{"15", "Error Lỗi tải gói: exit code exit status: 22"}));
        EXPECT_TRUE(path_exists(f.paths.package));  // a failed download may leave its file
        ::unlink(f.paths.package.c_str());
    }
    {
        FakeCurl curl("exit 0");
        // A zero exit that wrote no file is caught only after the download step, at 50.
        EXPECT_EQ(f.install("http://x/p.zip"), (std::vector<std::string>{"15", "50", "Error Không tìm thấy file tải về"}));
    }
    {
        FakeCurl curl("true");
        // A URL starting with "-" is refused before curl runs, since curl would read it as an
        // option; the empty call list shows curl never started.
        EXPECT_EQ(f.install("-o/etc/passwd"),
                  (std::vector<std::string>{"15", "Error Lỗi kết nối tải: refused: URL begins with \"-\""}));
        EXPECT_TRUE(curl.calls().empty());
    }
    {
        TempDir empty;
        test::ScopedEnv path("PATH", empty.path().c_str());
        EXPECT_EQ(f.install("http://x/p.zip"),
                  (std::vector<std::string>{"15", "Error Lỗi kết nối tải: No such file or directory (os error 2)"}));
    }
}

TEST(UpdateInstall, PackageSizeLimit) {
    InstallFixture f;
    const std::string small = f.tmp.file("small.zip");
    ASSERT_TRUE(write_file(small, std::string(49'999, 'x')));
    FakeCurl small_curl("cp '" + small + "' \"$5\"");
    // 49,999 bytes is one under the limit: the package is rejected after 50 and deleted.
    EXPECT_EQ(f.install("http://x/p.zip"), (std::vector<std::string>{"15", "50", "Error Gói tải về bị lỗi hoặc rỗng"}));
    EXPECT_FALSE(path_exists(f.paths.package));

    // A valid archive padded by its comment to exactly 50,000 bytes is unpacked.
    const std::string exact = f.tmp.file("exact.zip");
    const std::vector<test::ZipEntry> entries = {{"data/pad.bin", test::incompressible(40'000)}};
    test::write_zip(exact, entries);
    const size_t unpadded = read_file(exact)->size();
    // The third argument pads the archive comment by 50,000 minus the unpadded size, so the file
    // lands exactly on the limit, which is accepted.
    test::write_zip(exact, entries, std::string(50'000 - unpadded, 'c'));
    ASSERT_EQ(read_file(exact)->size(), 50'000u);
    FakeCurl exact_curl("cp '" + exact + "' \"$5\"");
    EXPECT_EQ(f.install("http://x/p.zip").back(), "Done 1.0.1");
    EXPECT_TRUE(path_exists(f.at("data/pad.bin")));
}

TEST(UpdateInstall, FailedUnpackingRemovesThePackage) {
    InstallFixture f;
    const std::string broken = f.tmp.file("broken.zip");
    // 60,000 bytes of 'x' pass the size check but are no zip, so the failure comes at extraction
    // after 75, and the package is still removed.
    ASSERT_TRUE(write_file(broken, std::string(60'000, 'x')));
    FakeCurl curl("cp '" + broken + "' \"$5\"");
    const std::vector<std::string> events = f.install("http://x/p.zip");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3), (std::vector<std::string>{"15", "50", "75"}));
    EXPECT_EQ(events[3].rfind("Error Lỗi giải nén: File zip không hợp lệ: invalid Zip archive: ", 0), 0u) << events[3];
    EXPECT_FALSE(path_exists(f.paths.package));
}

// A package whose program is damaged is never installed: each damage ends the install with the
// checksum error, the program already installed stays as it was, and the package is removed. The
// reader itself only compares the CRC-32 once the whole recorded size has been read, so data that
// ends early must be caught by the install.
TEST(UpdateInstall, DamagedProgramIsNotInstalled) {
    const std::string tool = test::program_like(200'000);
    const std::string packed = test::deflate_raw(tool);
    const uint32_t crc = test::crc32_of(tool);
    const std::optional<std::string> ended_early = test::flip_final_block_bit(packed, tool.size());
    ASSERT_TRUE(ended_early.has_value());
    // The flipped bit really ends inflation cleanly, short of the data.
    ASSERT_LT(test::inflate_raw(*ended_early).value_or(tool).size(), tool.size());
    std::string flipped = tool;
    // XOR 0x10 changes one bit of the middle byte and keeps the length, so only the CRC-32 can
    // reveal it.
    flipped[tool.size() / 2] = static_cast<char>(flipped[tool.size() / 2] ^ 0x10);

    const struct {
        const char* what;
        test::ZipEntry entry;
    } cases[] = {
        {"a flipped bit ends the deflate stream early", test::raw_entry("bin/tool", *ended_early, true, tool.size(), crc)},
        {"a flipped bit in stored data", test::raw_entry("bin/tool", flipped, false, tool.size(), crc)},
        {"deflated data cut short", test::raw_entry("bin/tool", packed.substr(0, packed.size() / 2), true, tool.size(), crc)},
        {"stored data cut short", test::raw_entry("bin/tool", tool.substr(0, tool.size() / 2), false, tool.size(), crc)},
        {"a wrong recorded CRC", test::raw_entry("bin/tool", packed, true, tool.size(), crc ^ 1)},
    };

    LocalServer server;
    InstallFixture f;
    const std::string source = f.tmp.file("served.zip");
    ::mkdir(f.paths.app_dir.c_str(), 0755);
    ::mkdir(f.at("bin").c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_file(f.at("bin/tool"), "old tool"));
        // Each case restores the old tool with mode 0700, which neither unpacking nor the chmod
        // step gives, so the later mode check shows the old file was untouched.
        ASSERT_EQ(::chmod(f.at("bin/tool").c_str(), 0700), 0);
        test::write_zip(source, {{"data/pad.bin", test::incompressible(60'000)}, c.entry});
        EXPECT_EQ(f.install(server.base_url() + "/local" + source),
                  (std::vector<std::string>{"15", "50", "75",
                                            "Error Lỗi giải nén: Lỗi giải nén tệp " + f.at("bin/tool") +
                                                ": Invalid checksum"}));
        const std::optional<std::string> installed = read_file(f.at("bin/tool"));
        // On failure only the size is printed, since the content may be 200,000 bytes of binary.
        EXPECT_TRUE(installed == "old tool") << "bin/tool holds " << installed.value_or("").size() << " bytes";
        EXPECT_EQ(mode_of(f.at("bin/tool")), 0700u);
        EXPECT_FALSE(path_exists(f.at("bin/.tool.tmp")));
        EXPECT_FALSE(path_exists(f.paths.package));
    }
}

}  // namespace
}  // namespace zr
