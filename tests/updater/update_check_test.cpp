/*
 * Tests the update check against a LocalServer whose /store/<name> paths serve canned catalogues.
 * Version parsing and comparison against the running version are checked first. Then come the
 * error and success answers of check_update, the curl arguments, and the single event of the
 * background thread. JSON faults are checked by the properties the update page relies on: valid
 * UTF-8, one line, no column 0.
 */
#include "updater/update_check.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "cinaro/cinaro_fixtures.h"
#include "common/text.h"

namespace zr {
namespace {

using test::FakeCurl;
using test::LocalServer;

// These cases place the running version at 1.0.0. Parts compare as numbers, so "1.01.0" reads as
// 1.1.0 and is newer, while "1.0" is not. A string with no numeric part, such as "" or "beta", is
// never newer.
TEST(UpdateCheck, VersionComparison) {
    struct Case {
        const char* remote;
        bool newer;
    } cases[] = {
        {"v1.0.1", true},   {"1.0.0", false},  {"v1.0.0", false},     {"1.0", false},  {"1.0.0.1", true},
        {"2", true},        {"0.9.9", false},  {"1.0.0-beta", false}, {"", false},     {"beta", false},
        {"1..1", true},     {"1.01.0", true},  {"+1.0.1", true},      {"V1.0.1", false}, {"vv2", true},
        {"1.0.4294967296", false},  // a part past 32 bits is dropped like a word
        {"1.0.4294967295", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_newer_version(c.remote), c.newer) << c.remote;
}

// Parts split on dots, and a part that is not wholly a number is dropped rather than zeroed.
// "1.0.0-beta" keeps 1 and 0 and loses "0-beta", "V1.0.1" loses "V1", and " 2" is dropped for its
// space. A leading "+" is accepted, so "+007" gives 7.
TEST(UpdateCheck, VersionParts) {
    EXPECT_EQ(parse_version("1.0.0-beta"), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(parse_version("1..1"), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(parse_version(".+007.x.+"), (std::vector<uint32_t>{7}));
    EXPECT_EQ(parse_version("V1.0.1"), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(parse_version("1. 2"), (std::vector<uint32_t>{1}));
}

TEST(UpdateCheck, StoreAnswersEachErrorCaseWithItsText) {
    LocalServer server;
    struct Case {
        const char* store;
        const char* error;  // the text before the store's host; nullptr for a JSON error
        const char* json_error = "at line 1, column ";  // part of the JSON error text
    } cases[] = {
        {"not-json", nullptr},
        {"trailing", nullptr},
        // The lexer would stop at the NUL and take the catalogue before it as the whole answer.
        {"nul-tail", nullptr, "Lỗi dữ liệu JSON từ máy chủ: unexpected NUL byte at line 1 column 30"},
        // The texts below reach the update page: one clean line naming the byte at fault.
        {"cut-character", nullptr,
         "Lỗi dữ liệu JSON từ máy chủ: parse error at line 1, column 41: syntax error while parsing value - "
         "invalid literal; last read: '\"version\":tru\xEF\xBF\xBD'"},
        {"del-byte", nullptr,
         "Lỗi dữ liệu JSON từ máy chủ: parse error at line 1, column 38: syntax error while parsing value - "
         "invalid literal; last read: '\"version\":\\u007f'"},
        {"raw-line-feed", nullptr,
         "Lỗi dữ liệu JSON từ máy chủ: parse error at line 2, column 10: syntax error while parsing value - "
         "invalid string: control character U+000A (LF) must be escaped to \\u000A or \\n; last read: '\"x<U+000A>'"},
        {"number-overflow", nullptr, "Lỗi dữ liệu JSON từ máy chủ: number overflow parsing '1e400' at line 1 column 40"},
        {"apps-number", "Dữ liệu danh mục ứng dụng không hợp lệ từ "},
        {"top-array", "Dữ liệu danh mục ứng dụng không hợp lệ từ "},
        {"no-apps", "Dữ liệu danh mục ứng dụng không hợp lệ từ "},
        {"other-case", "Không tìm thấy ứng dụng 'zr-cinaro' trong kho "},
        {"empty-apps", "Không tìm thấy ứng dụng 'zr-cinaro' trong kho "},
        {"empty-body", "Không thể kết nối đến máy chủ "},
    };
    for (const Case& c : cases) {
        const std::string url = server.base_url() + "/store/" + c.store;
        Result<UpdateInfo> r = check_update(url);
        ASSERT_FALSE(r.ok()) << c.store;
        if (c.error == nullptr) {
            EXPECT_EQ(r.error().rfind("Lỗi dữ liệu JSON từ máy chủ: ", 0), 0u) << r.error();
            EXPECT_NE(r.error().find(c.json_error), std::string::npos) << r.error();
            EXPECT_TRUE(is_valid_utf8(r.error())) << r.error();
            EXPECT_TRUE(std::none_of(r.error().begin(), r.error().end(), [](char ch) {
                // Any control byte or DEL must have been escaped or replaced before the message is
                // built.
                return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
            })) << r.error();
            EXPECT_EQ(r.error().find("column 0"), std::string::npos) << r.error();
        } else {
            EXPECT_EQ(r.error(), c.error + url.substr(7)) << c.store;
        }
    }
    // Nothing is expected to answer on port 1, so the connection fails and the message names just
    // host and port.
    Result<UpdateInfo> refused = check_update("http://127.0.0.1:1");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Không thể kết nối đến máy chủ 127.0.0.1:1");
}

TEST(UpdateCheck, EntryFieldsAndDefaults) {
    LocalServer server;
    const std::string base = server.base_url() + "/store/";
    Result<UpdateInfo> newer = check_update(base + "newer");
    ASSERT_TRUE(newer.ok()) << newer.error();
    EXPECT_EQ(*newer, (UpdateInfo{"zr-cinaro", "ZR-Cinaro", "v1.0.1", "9.1 MB", "http://dl.invalid/zr.zip", "Bản mới",
                                  true}));

    Result<UpdateInfo> latest = check_update(base + "latest");
    ASSERT_TRUE(latest.ok());
    // With no download URL in the entry, one is built from the store URL plus
    // /api/v1/apps/<id>/download, and the description fills the missing tagline.
    EXPECT_EQ(*latest, (UpdateInfo{"zr-cinaro", "ZR-Cinaro", "1.0.0", "8.7 MB",
                                   base + "latest/api/v1/apps/zr-cinaro/download", "Chỉ có mô tả", false}));

    // Entries that are not objects or have no id are passed over; a numeric version and a null
    // tagline take their defaults (the description does not stand in for a tagline that is there).
    Result<UpdateInfo> defaults = check_update(base + "defaults");
    ASSERT_TRUE(defaults.ok());
    EXPECT_EQ(defaults->version, "1.0.1");
    EXPECT_TRUE(defaults->is_newer);
    EXPECT_EQ(defaults->tagline, "Rạp phim cầm tay tối ưu cho TrimUI");

    Result<UpdateInfo> lossy = check_update(base + "bad-utf8");
    ASSERT_TRUE(lossy.ok()) << lossy.error();
    // Invalid UTF-8 in a field is replaced with U+FFFD rather than failing the check.
    EXPECT_EQ(lossy->name, "ZR\xEF\xBF\xBD");
}

TEST(UpdateCheck, CurlArgumentsKeepTheCertificateCheck) {
    // FakeCurl stands in for curl, prints a minimal catalogue and records the arguments of each
    // call.
    FakeCurl curl("printf '{\"apps\":[{\"id\":\"zr-cinaro\"}]}'");
    ASSERT_TRUE(check_update("https://store.test").ok());
    ASSERT_EQ(curl.calls().size(), 1u);
    // The expected vector holds no option that turns off certificate checks, and /api/v1/apps is
    // appended to the store URL.
    EXPECT_EQ(curl.calls()[0], (std::vector<std::string>{"-sL", "--max-time", "8", "-A", "ZR-Cinaro-Handheld-Updater",
                                                          "https://store.test/api/v1/apps"}));
}

TEST(UpdateCheck, CurlThatCannotStart) {
    test::TempDir empty;
    // With an empty PATH no curl can be found, and the spawn error carries errno 2.
    test::ScopedEnv path("PATH", empty.path().c_str());
    Result<UpdateInfo> r = check_update("https://store.test");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Không thể chạy curl: No such file or directory (os error 2)");
}

TEST(UpdateCheck, ThreadSendsOneCheckedEvent) {
    LocalServer server;
    auto [tx, rx] = make_channel<UpdateEvent>();
    // The thread function is called directly, so it has finished before try_recv, which does not
    // wait, reads the channel; the second try_recv shows only one event was sent.
    update_check_thread(tx, server.base_url() + "/store/latest");
    std::optional<UpdateEvent> e = rx.try_recv();
    ASSERT_TRUE(e.has_value());
    const auto* checked = std::get_if<UpdateEvent::Checked>(&e->value);
    ASSERT_NE(checked, nullptr);
    ASSERT_TRUE(checked->result.ok());
    EXPECT_FALSE(checked->result->is_newer);
    EXPECT_FALSE(rx.try_recv().has_value());
}

}  // namespace
}  // namespace zr
