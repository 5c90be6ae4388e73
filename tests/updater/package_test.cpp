/*
 * Tests for unpacking an update package into an app folder. Path normalization, mode choice and
 * entry-name decoding are checked as plain functions first; then extract_package runs on zips
 * built during the test. PackageFixture writes each zip beside the app folder, so a test can see
 * both what landed inside and anything that escaped. Failure tests compare exact error texts,
 * which join a prefix, a path or entry index, and the OS message with its errno.
 */
#include "updater/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"
#include "package_fixture.h"
#include "support/test_support.h"

namespace zr {
namespace {

using test::TempDir;
using test::ZipEntry;

// Uses lstat, so a symbolic link reports its own type rather than its target's; returns 0 when the
// path is missing, a value no real file has.
mode_t mode_of(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

ino_t inode_of(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The umask can only be read by setting it, so this sets a throwaway value and restores the old
// one at once. With a mask of 022, a new plain file gets 0666 & ~022 = 0644.
mode_t creation_mode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// A package next to an app folder, both in one temporary folder, so that a write that escapes
// the app folder shows up beside it.
struct PackageFixture {
    TempDir tmp;
    std::string package = tmp.file("update.zip");
    std::string app = tmp.file("app");

    PackageFixture() { ::mkdir(app.c_str(), 0755); }
    Status extract(const std::vector<ZipEntry>& entries) {
        test::write_zip(package, entries);
        return extract_package(package, app);
    }
    std::string at(const std::string& rel) const { return app + "/" + rel; }
};

// Empty and "." segments are dropped and ".." removes the segment before it, so "a/b/../../c"
// becomes "c". A ".." with nothing left to remove, an absolute name or an embedded NUL gives
// nullopt. "./" gives the empty path, meaning the app folder itself, and "..x" is an ordinary
// name.
TEST(Package, EnclosedPaths) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
    } cases[] = {
        {"launch.sh", "launch.sh"},   {"bin/tool", "bin/tool"},     {"a/../b", "b"},
        {"./x//y/", "x/y"},           {"./", ""},                   {"../x", std::nullopt},
        {"a/../../x", std::nullopt},  {"/etc/x", std::nullopt},     {std::string("a\0b", 3), std::nullopt},
        {"a/b/../../c", "c"},         {"..x/y..", "..x/y.."},
    };
    for (const Case& c : cases) EXPECT_EQ(enclosed_path(c.name), c.path) << c.name;
}

// With no recorded mode, a file under bin/ or ending in ".sh" gets 0755, but a name that is only
// ".sh" does not. A recorded mode keeps only its permission bits: 0104755 loses the file type and
// set-user-ID bits and gives 0755. nullopt leaves the file at its creation mode.
TEST(Package, FileModes) {
    struct Case {
        const char* target;
        std::optional<uint32_t> recorded;
        std::optional<uint32_t> mode;
    } cases[] = {
        {"/app/bin/tool", std::nullopt, 0755},     {"/app/tools/run.sh", std::nullopt, 0755},
        {"/app/data/list.txt", std::nullopt, std::nullopt}, {"/app/.sh", std::nullopt, std::nullopt},
        {"/app/a.b.sh", std::nullopt, 0755},       {"/app/bin/tool", 0100644, 0644},
        {"/app/x.txt", 0100600, 0600},             {"/app/su", 0104755, 0755},  // set-user-ID dropped
        {"/app/binary", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(unpacked_file_mode(c.target, c.recorded), c.mode) << c.target;
}

// With the UTF-8 flag off, the name is read as code page 437, so 0x82 becomes é and 0x9c becomes
// £. With the flag on, the invalid byte 0xff becomes U+FFFD while the valid bytes stay.
TEST(Package, EntryNamesDecodeAsFlagged) {
    EXPECT_EQ(decode_entry_name("caf\x82/\x9c", false), "café/£");
    EXPECT_EQ(decode_entry_name("café", true), "café");
    EXPECT_EQ(decode_entry_name("a\xff", true), "a\xEF\xBF\xBD");
}

TEST(Package, UnpacksEntriesWithTheirModes) {
    PackageFixture f;
    const mode_t created = creation_mode();
    Status s = f.extract({
        {"launch.sh", "#!/bin/sh\n", std::nullopt},
        {"bin/", "", 040755},
        {"bin/tool", "tool", std::nullopt, false},
        {"bin/keep", "keep", 0100640},
        {"tools/run.sh", "run", std::nullopt},
        {"data/list.txt", "list", std::nullopt},
        {"empty/", "", std::nullopt},
        {"a/../b.txt", "b", std::nullopt},
        {"caf\x82.txt", "cp437", std::nullopt},
        {"phim/tập.txt", "utf8", std::nullopt, true, true},
        {"data/empty.txt", ""},
    });
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(read_file(f.at("bin/tool")), "tool");
    EXPECT_EQ(mode_of(f.at("launch.sh")) & 07777, 0755u);
    EXPECT_EQ(mode_of(f.at("bin/tool")) & 07777, 0755u);
    EXPECT_EQ(mode_of(f.at("bin/keep")) & 07777, 0640u);  // recorded bits win, also under bin/
    EXPECT_EQ(mode_of(f.at("tools/run.sh")) & 07777, 0755u);
    // A file with no recorded mode and no bin/ or .sh name keeps the mode the umask gives a new
    // file.
    EXPECT_EQ(mode_of(f.at("data/list.txt")) & 07777, created);
    EXPECT_TRUE(S_ISDIR(mode_of(f.at("empty"))));
    EXPECT_EQ(read_file(f.at("b.txt")), "b");
    // The name is normalized before any folder is made, so "a/../b.txt" never creates "a".
    EXPECT_FALSE(path_exists(f.at("a")));
    EXPECT_EQ(read_file(f.at("café.txt")), "cp437");
    EXPECT_EQ(read_file(f.at("phim/tập.txt")), "utf8");
    EXPECT_EQ(read_file(f.at("data/empty.txt")), "");
    EXPECT_FALSE(path_exists(f.at("bin/.tool.tmp")));  // no temporary sibling is left
}

TEST(Package, NothingIsWrittenOutsideTheAppFolder) {
    PackageFixture f;
    ::mkdir(f.tmp.file("outside").c_str(), 0755);
    // "linked" points out of the app folder; the next link, "old-link", dangles toward a file that
    // must never appear.
    ASSERT_EQ(::symlink(f.tmp.file("outside").c_str(), f.at("linked").c_str()), 0);
    ASSERT_EQ(::symlink(f.tmp.file("victim").c_str(), f.at("old-link").c_str()), 0);

    // Names that leave the folder are passed over; a link entry becomes a plain file holding its
    // target; a link already at a target is replaced, not followed.
    test::write_zip(f.package, {{"../escaped", "x"},
                                {"/" + f.tmp.file("absolute"), "x"},
                                {"aXb", "nul"},
                                {"a/../../escaped2", "x"},
                                {"link", "../victim", 0120777},
                                {"old-link", "new"},
                                {"kept", "kept"}});
    // The name is swapped after writing for one of the same length that holds a NUL, so the
    // archive's recorded lengths still match.
    test::patch_file(f.package, "aXb", std::string("a\0b", 3));
    Status s = extract_package(f.package, f.app);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_FALSE(path_exists(f.tmp.file("escaped")));
    EXPECT_FALSE(path_exists(f.tmp.file("escaped2")));
    EXPECT_FALSE(path_exists(f.tmp.file("absolute")));
    EXPECT_FALSE(path_exists(f.tmp.file("victim")));
    EXPECT_FALSE(path_exists(f.at("a")));
    EXPECT_TRUE(S_ISREG(mode_of(f.at("link"))));
    EXPECT_EQ(mode_of(f.at("link")) & 07777, 0777u);
    EXPECT_EQ(read_file(f.at("link")), "../victim");
    EXPECT_TRUE(S_ISREG(mode_of(f.at("old-link"))));
    EXPECT_EQ(read_file(f.at("old-link")), "new");
    EXPECT_EQ(read_file(f.at("kept")), "kept");

    // A folder on the way that is a link out of the app folder is not followed.
    s = f.extract({{"linked/x", "x"}});
    // Error 40 is ELOOP: making the folder does not pass through the link, so the entry fails
    // instead of writing into "outside".
    EXPECT_EQ(s.error(), "Lỗi tạo thư mục: Too many levels of symbolic links (os error 40)");
    EXPECT_FALSE(path_exists(f.tmp.file("outside/x")));
}

TEST(Package, ExistingFilesAreReplacedByNewOnes) {
    PackageFixture f;
    ASSERT_TRUE(write_file(f.at("launch.sh"), "old"));
    const ino_t old_inode = inode_of(f.at("launch.sh"));
    ASSERT_TRUE(f.extract({{"launch.sh", "new"}}).ok());
    EXPECT_EQ(read_file(f.at("launch.sh")), "new");
    // A new inode shows the file was replaced by a different one rather than rewritten in place.
    EXPECT_NE(inode_of(f.at("launch.sh")), old_inode);  // a running program keeps its own file
}

TEST(Package, FailuresNameTheirCause) {
    PackageFixture f;
    EXPECT_EQ(extract_package(f.tmp.file("missing.zip"), f.app).error(),
              "Không thể mở file zip: No such file or directory (os error 2)");

    ASSERT_TRUE(write_file(f.package, "not a zip archive"));
    EXPECT_EQ(extract_package(f.package, f.app).error().rfind("File zip không hợp lệ: invalid Zip archive: ", 0), 0u);

    ::mkdir(f.at("taken").c_str(), 0755);
    // "first" is written before "taken" fails: an existing folder at a file's target is not
    // removed, and the error names the full target path.
    EXPECT_EQ(f.extract({{"first", "1"}, {"taken", "x"}}).error(),
              "Lỗi tạo tệp " + f.at("taken") + ": Is a directory (os error 21)");

    ASSERT_TRUE(write_file(f.at("plain"), "p"));
    // A plain file where a folder is needed fails with EEXIST, both for a folder entry and for a
    // folder on the way to a file.
    EXPECT_EQ(f.extract({{"plain/", ""}}).error(), "Lỗi tạo thư mục: File exists (os error 17)");
    EXPECT_EQ(f.extract({{"plain/x", "x"}}).error(), "Lỗi tạo thư mục: File exists (os error 17)");

    test::write_zip(f.package, {{"ok", "ok"}, {"odd", "odd", std::nullopt}});
    // The compression method is patched to an unknown value; entries count from zero, so "odd" is
    // reported as entry 1.
    test::patch_method(f.package, "odd", 99);
    EXPECT_EQ(extract_package(f.package, f.app).error(),
              "Lỗi đọc mục 1: unsupported Zip archive: Compression method not supported");
}

TEST(Package, DamagedEntryStopsTheUnpackingAndKeepsTheOldFile) {
    PackageFixture f;
    ::mkdir(f.at("bin").c_str(), 0755);
    ASSERT_TRUE(write_file(f.at("bin/tool"), "old"));
    test::write_zip(f.package, {{"before", "before"},
                                {"bin/tool", "good tool data", std::nullopt, false},
                                {"after", "after"}});
    // A same-length substitution leaves every size intact, so only the CRC-32 check can catch it.
    test::patch_file(f.package, "good tool data", "evil tool data");
    Status s = extract_package(f.package, f.app);
    // Unpacking stops at the failing entry: "before" stays, the old bin/tool is kept and "after"
    // is never written.
    EXPECT_EQ(s.error(), "Lỗi giải nén tệp " + f.at("bin/tool") + ": Invalid checksum");
    EXPECT_EQ(read_file(f.at("before")), "before");
    EXPECT_EQ(read_file(f.at("bin/tool")), "old");  // never half-written
    EXPECT_FALSE(path_exists(f.at("bin/.tool.tmp")));
    EXPECT_FALSE(path_exists(f.at("after")));
}

TEST(Package, EntryDataThatCannotBeReadFailsTheEntry) {
    PackageFixture f;
    const std::string data = test::incompressible(40'000);
    const std::string failed = "Lỗi giải nén tệp " + f.at("bin/tool") + ": ";

    // Sizes recorded past the end of the package: the reader meets the file's end inside the data.
    test::write_zip(f.package, {{"first", "1"}, {"bin/tool", data, std::nullopt, false}});
    // The short read surfaces as a checksum failure, and a target that did not exist before is not
    // created.
    test::patch_sizes(f.package, "bin/tool", 1'000'000);
    EXPECT_EQ(extract_package(f.package, f.app).error(), failed + "Invalid checksum");
    EXPECT_EQ(read_file(f.at("first")), "1");
    EXPECT_FALSE(path_exists(f.at("bin/tool")));
    EXPECT_FALSE(path_exists(f.at("bin/.tool.tmp")));

    // A deflate block of a type that does not exist.
    std::string packed = test::deflate_raw(data);
    // The low bits of a deflate stream's first byte are the final-block flag and two block-type
    // bits; OR-ing 0x06 sets the type to 3, which no block uses.
    packed[0] = static_cast<char>(packed[0] | 0x06);
    test::write_zip(f.package, {test::raw_entry("bin/tool", packed, true, data.size(), test::crc32_of(data))});
    EXPECT_EQ(extract_package(f.package, f.app).error(), failed + "invalid Zip archive: corrupt deflate stream");
    EXPECT_FALSE(path_exists(f.at("bin/tool")));
    EXPECT_FALSE(path_exists(f.at("bin/.tool.tmp")));
}

}  // namespace
}  // namespace zr
