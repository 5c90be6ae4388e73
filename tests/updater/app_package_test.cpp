// The app folder package that the build makes (dist/zr-cinaro-app.zip), installed as the program
// installs an update: served by a local server, downloaded by curl, unpacked and made executable by
// the install thread. The archive is a product of the whole build (it holds the stripped 64-bit ARM
// program), so it is named at run time by ZR_APP_PACKAGE, which build.sh sets once it has made the
// archive; without it these tests are skipped.
#include <unzip.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cinaro/cinaro_fixtures.h"
#include "cinaro/image.h"
#include "common/text.h"
#include "install_fixture.h"
#include "ui/layout.h"

namespace zr {
namespace {

using test::InstallFixture;
using test::mode_of;

constexpr const char* kVersionLine = "ZR-CINARO Native v1.0.0 for TrimUI (Direct Framebuffer)\n";
constexpr const char* kQemuAarch64 = "/usr/bin/qemu-aarch64-static";

std::string app_package() {
    return env_text("ZR_APP_PACKAGE").value_or("");
}

constexpr const char* kNoPackage =
    "ZR_APP_PACKAGE names no package (build.sh test sets it to dist/zr-cinaro-app.zip)";

std::string quoted(const std::string& word) {
    return "'" + word + "'";
}

// The package installed into a fresh app folder by the program's own install; the messages of the
// install are checked on the way.
struct InstalledApp {
    test::LocalServer server;
    InstallFixture install;
    std::string dir = install.paths.app_dir;

    InstalledApp() {
        const std::vector<std::string> events = install.install(server.base_url() + "/local" + app_package());
        EXPECT_EQ(events, (std::vector<std::string>{"15", "50", "75", "95", "100", "Done 1.0.1"}));
    }
    std::string at(const std::string& rel) const { return install.at(rel); }
};

// Whether the kernel hands 64-bit ARM programs to qemu by itself, so that launch.sh can run the
// real program here.
bool aarch64_binfmt_enabled() {
    const std::optional<std::string> entry = read_file("/proc/sys/fs/binfmt_misc/qemu-aarch64");
    return entry && entry->starts_with("enabled");
}

TEST(AppPackage, HoldsTheAppFolderWithRecordedUnixModes) {
    if (app_package().empty()) GTEST_SKIP() << kNoPackage;
    unzFile zip = unzOpen64(app_package().c_str());
    ASSERT_NE(zip, nullptr) << app_package();
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[256] = {};
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_EQ(info.version >> 8, 3u) << name << " is not recorded as made on Unix";
        entries.emplace_back(name, static_cast<uint32_t>(info.external_fa >> 16));
    }
    unzClose(zip);
    // What a plain unzip on the SD card relies on: no install step runs chmod there.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, uint32_t>>{{"bin/zr-cinaro", 0100755},
                                                                      {"launch.sh", 0100755},
                                                                      {"config.json", 0100644},
                                                                      {"icon.png", 0100644}}));
}

TEST(AppPackage, InstallsIntoAnAppFolderTheLauncherCanList) {
    if (app_package().empty()) GTEST_SKIP() << kNoPackage;
    InstalledApp app;
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(app.dir))
        files.insert(std::filesystem::relative(e.path(), app.dir).string());
    EXPECT_EQ(files, (std::set<std::string>{"bin", "bin/zr-cinaro", "launch.sh", "config.json", "icon.png"}));
    EXPECT_EQ(mode_of(app.at("launch.sh")), 0755u);
    EXPECT_EQ(mode_of(app.at("bin/zr-cinaro")), 0755u);
    EXPECT_EQ(mode_of(app.at("config.json")), 0644u);
    EXPECT_EQ(mode_of(app.at("icon.png")), 0644u);

    const nlohmann::json config =
        nlohmann::json::parse(read_file(app.at("config.json")).value_or(""), nullptr, false);
    ASSERT_TRUE(config.is_object()) << "config.json does not parse";
    EXPECT_EQ(config.value("label", ""), "ZR-CINARO");
    EXPECT_EQ(config.value("launch", ""), "launch.sh");
    const std::string description = config.value("description", "");
    EXPECT_TRUE(!description.empty() && is_valid_utf8(description) &&
                description.find('\n') == std::string::npos)
        << "description: " << description;
    // The files the entry names are in the folder: the launcher runnable, the icon a PNG of the logo.
    const std::string launch = config.value("launch", "");
    EXPECT_TRUE(!launch.empty() && ::access(app.at(launch).c_str(), X_OK) == 0) << launch;
    const std::string icon = config.value("icon", "");
    ASSERT_TRUE(!icon.empty() && icon.ends_with(".png") && path_exists(app.at(icon))) << icon;
    const std::optional<Thumbnail> image = decode_image(read_file(app.at(icon)).value_or(""));
    ASSERT_TRUE(image.has_value()) << icon << " is not an image";
    EXPECT_EQ(image->width, static_cast<uint32_t>(kLogoSize));
    EXPECT_EQ(image->height, static_cast<uint32_t>(kLogoSize));
}

TEST(AppPackage, InstalledProgramPrintsItsVersionUnderQemu) {
    if (app_package().empty()) GTEST_SKIP() << kNoPackage;
    InstalledApp app;
    test::TempDir elsewhere;
    const test::CommandOutput run =
        test::run_command("cd " + quoted(elsewhere.path()) + " && " + kQemuAarch64 + " " +
                          quoted(app.at("bin/zr-cinaro")) + " --version");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, kVersionLine);
}

TEST(AppPackage, LauncherRunsTheProgramFromItsOwnFolder) {
    if (app_package().empty()) GTEST_SKIP() << kNoPackage;
    InstalledApp app;
    test::TempDir elsewhere;
    if (aarch64_binfmt_enabled()) {
        const test::CommandOutput run = test::run_command("cd " + quoted(elsewhere.path()) + " && " +
                                                          quoted(app.at("launch.sh")) + " --version");
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, kVersionLine);
    }

    // Without the kernel's help this machine cannot run the ARM program from a script, so a
    // stand-in takes its place: it shows where it was started, with which arguments, and ends
    // with a status of its own.
    const std::string stand_in = app.at("bin/zr-cinaro");
    ASSERT_TRUE(write_file(stand_in, "#!/bin/sh\npwd -P\nfor a in \"$@\"; do echo \"[$a]\"; done\nexit 7\n"));
    ASSERT_EQ(::chmod(stand_in.c_str(), 0755), 0);
    const std::string folder = std::filesystem::canonical(app.dir).string();
    const std::filesystem::path folder_path(app.dir);
    struct Case {
        std::string cwd;
        std::string command;
    };
    // The ways a launcher may start it: by its full path, by a path relative to where it stands,
    // or through sh from inside the folder.
    const Case cases[] = {
        {elsewhere.path(), quoted(app.at("launch.sh"))},
        {folder_path.parent_path().string(), "./" + folder_path.filename().string() + "/launch.sh"},
        {app.dir, "sh launch.sh"}};
    for (const Case& c : cases) {
        const test::CommandOutput run =
            test::run_command("cd " + quoted(c.cwd) + " && " + c.command + " one 'two words'");
        EXPECT_EQ(run.exit_code, 7) << c.command << ": " << run.err;
        EXPECT_EQ(run.out, folder + "\n[one]\n[two words]\n") << c.command;
    }
}

}  // namespace
}  // namespace zr
