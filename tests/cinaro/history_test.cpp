/*
 * Exercises the watch-history store. save_history writes a list of HistoryItem in one standard
 * JSON layout. load_history accepts any key order, the array form and unknown keys, but turns any
 * wrong type, missing field or stray byte into an empty list. record_history_progress puts a title
 * first, drops its earlier entry and keeps thirty. Each test works in its own temporary folder and
 * compares files byte for byte with fixtures, and failed reads or writes are checked to leave the
 * earlier file as it was.
 */
#include "cinaro/history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/text.h"
#include "support/test_support.h"

namespace zr {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// A fixed whole-second instant passed as `now`, so the updated_at a record stamps is known
// exactly: 1700000000.
const system_clock::time_point kNow{seconds(1700000000)};

std::string fixture(const std::string& name) {
    // A missing fixture becomes text that no save produces, so the comparison fails rather than
    // the test dereferencing an empty optional.
    return read_file(test::fixture_path("cinaro", "history/" + name)).value_or("<missing fixture>");
}

// The two entries that standard.json and other_layout.json hold.
std::vector<HistoryItem> fixture_items() {
    // The first entry packs quotes, a newline, a backslash, a tab and control bytes into its
    // strings to test escaping. The second pins each number at a limit: episode at the 32-bit
    // maximum, position at INT64_MIN, duration at INT64_MAX and updated_at at UINT64_MAX.
    return {
        {"squid-game", "Trò Chơi Con Mực \"Phần 2\"\nC:\\phim", "https://img.example/uploads/a b/poster.webp",
         "Vietsub #1", 7, "Tập 7\tcuối\b\f\r\x01\x1f\x7f", "https://v.example/7.m3u8?a=1&b=2", 1234, 3600,
         1718000000},
        {"one-piece", "One Piece Đảo Hải Tặc", "", "Server 1", 4294967295u, "", "u", INT64_MIN, INT64_MAX,
         UINT64_MAX},
    };
}

std::vector<std::string> ids(const std::vector<HistoryItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.movie_id);
    return out;
}

void record(const std::string& path, const std::string& id, uint32_t episode = 1,
            system_clock::time_point now = kNow) {
    record_history_progress(path, id, "Phim " + id, "https://p/" + id, "KKPhim", episode, "Tập 1",
                            "https://v/" + id, 60, 120, now);
}

TEST(HistoryFile, SavesTheStandardLayoutByteForByte) {
    test::TempDir dir;
    const std::string path = dir.file("history.json");
    save_history(path, fixture_items());
    EXPECT_EQ(read_file(path), fixture("standard.json"));

    // An empty list is written as exactly "[]", with no whitespace.
    save_history(path, {});
    EXPECT_EQ(read_file(path), "[]");
}

TEST(HistoryFile, ReadsAnyLayoutTheRecordRulesAllowAndRewritesItStandard) {
    test::TempDir dir;
    // Keys in another order, an unknown key with a nested value, escapes, the array form.
    const std::string path = dir.write("history.json", fixture("other_layout.json"));
    // ASSERT rather than EXPECT, because the rewrite below only means something if the other
    // layout was read.
    ASSERT_EQ(load_history(path), fixture_items());

    // Saving what was loaded must give the standard bytes, and loading those again must give the
    // same items, so both layouts carry the same content.
    save_history(path, load_history(path));
    EXPECT_EQ(read_file(path), fixture("standard.json"));
    EXPECT_EQ(load_history(path), fixture_items());
}

TEST(HistoryFile, AnythingButAWellFormedListReadsAsEmpty) {
    const std::string entry =
        R"("movie_id":"a","movie_title":"A","poster_url":"","server_name":"S","episode_number":1,)"
        R"("episode_title":"","play_url":"u","last_pos_secs":1,"duration_secs":2)";
    // Each case is all or nothing: one bad entry, a second top-level value or a wrong type empties
    // the whole result rather than giving a partial list.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"an object, not a list", "{" + entry + R"(,"updated_at":3})"},
        {"missing updated_at", "[{" + entry + "}]"},
        {"null updated_at", "[{" + entry + R"(,"updated_at":null})"},
        {"string episode_number", R"([["a","A","","S","1","","u",1,2,3]])"},
        {"array form too short", R"([["a","A","","S",1,"","u",1,2]])"},
        {"negative updated_at", "[{" + entry + R"(,"updated_at":-1})"},
        {"fractional position", R"([["a","A","","S",1,"","u",1.5,2,3]])"},
        {"repeated key", "[{" + entry + R"(,"updated_at":3,"movie_id":"b"})"},
        {"one good entry and one bad", "[{" + entry + R"(,"updated_at":3}, 5])"},
        {"a second value after the list", "[] []"},
        {"byte-order mark", "\xEF\xBB\xBF[]"},
        {"not UTF-8", "[\xFF]"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        // dir.write overwrites the same file each round and returns its path.
        EXPECT_TRUE(load_history(dir.write("history.json", c.text)).empty()) << c.what;
    }
    // The control case: the same entry with updated_at is read.
    EXPECT_EQ(load_history(dir.write("history.json", "[{" + entry + R"(,"updated_at":3}])")).size(), 1u);
}

TEST(HistoryFile, MissingFileReadsAsEmptyAndIsNotCreated) {
    test::TempDir dir;
    EXPECT_TRUE(load_history(dir.file("history.json")).empty());
    EXPECT_FALSE(path_exists(dir.file("history.json")));
    EXPECT_TRUE(load_history(dir.path()).empty());  // a folder is unreadable as a file
}

TEST(HistoryFile, NewFileGetsReadWritePermissionsUnderTheUmask) {
    test::TempDir dir;
    // A umask of 022 clears the group and other write bits, so read-write for everyone ends as
    // 0644. The old mask is put back straight after so later tests are unaffected.
    const mode_t old = ::umask(022);
    save_history(dir.file("history.json"), {});
    ::umask(old);
    struct stat st{};
    ASSERT_EQ(::stat(dir.file("history.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // A successful save leaves no temporary sibling behind.
    EXPECT_FALSE(path_exists(dir.file("history.json.tmp")));
}

// A write cut short (here by the file-size limit, as a full card or a power cut would) must leave
// the previous history whole. The write runs in a child so the limit touches nothing else.
TEST(HistoryFile, AWriteThatFailsHalfWayLeavesThePreviousHistory) {
    test::TempDir dir;
    const std::string path = dir.file("history.json");
    save_history(path, fixture_items());
    // Thirty copies with 400-character titles come to far more than the 4096 bytes the child may
    // write, so the save must stop part way.
    std::vector<HistoryItem> big(30, fixture_items()[0]);
    for (auto& item : big) item.movie_title.assign(400, 'x');  // about 20 KB of text

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, SIGXFSZ is ignored so that an over-limit write returns an error instead of
    // killing the process, and only the child's file-size limit drops to 4096 bytes.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Whatever this manages to write, the checks below require the earlier history intact and
        // no .tmp file left.
        save_history(path, big);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must exit normally; a kill by the signal would mean the ignore did not take.
    ASSERT_TRUE(WIFEXITED(status));

    EXPECT_EQ(load_history(path), fixture_items());
    EXPECT_FALSE(path_exists(path + ".tmp"));
    save_history(path, big);  // without the limit the same write goes through
    EXPECT_EQ(load_history(path), big);
}

TEST(HistoryFile, WriteIntoAMissingFolderChangesNothing) {
    test::TempDir dir;
    testing::internal::CaptureStderr();
    // Both calls aim at a path whose folder is missing, and neither may create it.
    save_history(dir.file("no/such/history.json"), fixture_items());
    record(dir.file("no/such/history.json"), "a");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(path_exists(dir.file("no")));
    // find must return 0, so the log has to start with this line. record logs its line even though
    // the save could not happen.
    EXPECT_EQ(err.find("[History] Recorded progress for 'Phim a' (ep 1, 60s / 120s)"), 0u) << err;
}

TEST(RecordHistoryProgress, PutsTheTitleFirstAndReplacesItsEarlierEntry) {
    test::TempDir dir;
    const std::string path = dir.file("history.json");
    record(path, "a", 1);
    record(path, "b", 1);
    record(path, " a ", 1);  // surrounding spaces make another title
    // Recording "a" again removes its earlier entry and puts it first, so the order is a, " a ", b
    // with no duplicate.
    record(path, "a", 5);
    const auto items = load_history(path);
    EXPECT_EQ(ids(items), (std::vector<std::string>{"a", " a ", "b"}));
    EXPECT_EQ(items[0].episode_number, 5u);
    // The whole entry is checked, with updated_at taken from kNow in whole seconds.
    EXPECT_EQ(items[0], (HistoryItem{"a", "Phim a", "https://p/a", "KKPhim", 5, "Tập 1", "https://v/a", 60, 120,
                                     1700000000}));
}

TEST(RecordHistoryProgress, KeepsTheNewestThirty) {
    test::TempDir dir;
    const std::string path = dir.file("history.json");
    // After 31 records, newest first, t31 leads and t1, the oldest, is the one cut, which leaves
    // t2 last.
    for (int i = 1; i <= 31; ++i) record(path, std::string("t").append(std::to_string(i)));
    const auto items = load_history(path);
    ASSERT_EQ(items.size(), 30u);
    EXPECT_EQ(items.front().movie_id, "t31");
    EXPECT_EQ(items.back().movie_id, "t2");
}

TEST(RecordHistoryProgress, AHandWrittenLongerListIsReadWholeAndCutOnTheNextRecord) {
    test::TempDir dir;
    std::string text = "[";
    for (int i = 1; i <= 40; ++i) {
        // Each entry uses the ten-element array form, with zero positions and stamps.
        text += (i > 1 ? ",\n" : "") + std::string(R"(["h)") + std::to_string(i) + R"(","H","","S",1,"","u",0,0,0])";
    }
    const std::string path = dir.write("history.json", text + "]");
    // Loading does not apply the limit of thirty; only recording cuts the list.
    ASSERT_EQ(load_history(path).size(), 40u);

    record(path, "new");
    const auto items = load_history(path);
    ASSERT_EQ(items.size(), 30u);
    // The new entry comes first, followed by the first 29 old ones in order; h30 to h40 are
    // dropped.
    EXPECT_EQ(items[0].movie_id, "new");
    EXPECT_EQ(items[1].movie_id, "h1");
    EXPECT_EQ(items[29].movie_id, "h29");
}

TEST(RecordHistoryProgress, BlankIdOrUrlRecordsAndLogsNothing) {
    test::TempDir dir;
    const std::string path = dir.write("history.json", "[ ]");
    // Besides ASCII blanks, the list has a UTF-8 ideographic space and a no-break space, so
    // blankness is judged beyond ASCII.
    const char* blanks[] = {"", "   ", "\xE3\x80\x80", "\xC2\xA0", "\t\n"};
    testing::internal::CaptureStderr();
    for (const char* blank : blanks) {
        record_history_progress(path, blank, "T", "p", "S", 1, "E", "https://v/1", 1, 2, kNow);
        record_history_progress(path, "id", "T", "p", "S", 1, "E", blank, 1, 2, kNow);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The file keeps its unusual "[ ]" spelling, which shows it was never rewritten.
    EXPECT_EQ(read_file(path), "[ ]");

    // A blank id must not create a file that is missing either.
    record_history_progress(dir.file("fresh.json"), "   ", "T", "p", "S", 1, "E", "u", 1, 2, kNow);
    EXPECT_FALSE(path_exists(dir.file("fresh.json")));
}

TEST(RecordHistoryProgress, StampsTheWallClockAndLogsTheEntry) {
    // Fractions of a second are truncated, so 999 ms past kNow still stamps 1700000000. Instants
    // before the epoch, even half a second before, give 0 rather than wrapping the unsigned field.
    struct Case {
        system_clock::time_point now;
        uint64_t updated_at;
    } cases[] = {
        {kNow + std::chrono::milliseconds(999), 1700000000},
        {system_clock::time_point{}, 0},
        {system_clock::time_point{seconds(-86400)}, 0},  // a clock set before 1970
        {system_clock::time_point{std::chrono::milliseconds(-500)}, 0},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        record(dir.file("history.json"), "a", 1, c.now);
        EXPECT_EQ(load_history(dir.file("history.json")).at(0).updated_at, c.updated_at);
    }

    test::TempDir dir;
    testing::internal::CaptureStderr();
    // With no `now` argument the real clock is used, and the log shows the title, episode and both
    // second counts.
    record_history_progress(dir.file("history.json"), "a", "Đảo Hải Tặc", "", "", 3, "", "u", 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[History] Recorded progress for 'Đảo Hải Tặc' (ep 3, 0s / 0s)\n");
    const uint64_t stamped = load_history(dir.file("history.json")).at(0).updated_at;
    const auto wall = std::chrono::duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_LE(stamped, static_cast<uint64_t>(wall));
    // The five-second window covers the time between the stamp and the wall-clock reading.
    EXPECT_GE(stamped + 5, static_cast<uint64_t>(wall));
}

}  // namespace
}  // namespace zr
