#include "updater/update_install.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cinaro/curl.h"
#include "common/log.h"
#include "updater/package.h"

namespace zr {

namespace {

// Anything smaller cannot be a real package: it is an error page or a cut-off download.
constexpr off_t kSmallestPackage = 50'000;

void send(const UpdateSender& sender, UpdateEvent::Progress progress) { (void)sender.send(UpdateEvent{progress}); }

void send_error(const UpdateSender& sender, std::string text) {
    (void)sender.send(UpdateEvent{UpdateEvent::Error{std::move(text)}});
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The paths a shell makes of "{app_dir}/bin/*": the entries of "bin" that do not begin with ".",
// in byte order; none when the folder is missing.
std::vector<std::string> bin_entries(const std::string& app_dir) {
    const std::string bin = app_dir + "/bin";
    std::vector<std::string> paths;
    std::unique_ptr<DIR, DirCloser> dir(opendir(bin.c_str()));
    if (!dir) return paths;
    // The 64-bit form: on 32-bit builds plain readdir gives up on entries whose inode numbers do
    // not fit 32 bits, which large file systems hand out.
    while (const dirent64* entry = readdir64(dir.get())) {
        if (entry->d_name[0] != '.') paths.push_back(bin + "/" + entry->d_name);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Makes the launcher and the package's programs executable. Whether chmod could run, and how it
// ended, does not matter: the files unpacked with a mode already have theirs.
void mark_executable(const std::string& app_dir) {
    std::vector<std::string> argv = {"chmod", "+x"};
    for (std::string& path : bin_entries(app_dir)) argv.push_back(std::move(path));
    argv.push_back(app_dir + "/launch.sh");
    (void)run_inherited(argv);
}

// Downloads the package; false (after sending the error) when that failed. The package is code that
// is unpacked over the program and run, so curl verifies the server's certificate (no "-k"): with it,
// anyone on the same network could answer in the store's place.
bool download_package(const InstallJob& job) {
    Result<ExitStatus> run = curl_to_file({"-sL", "--max-time", "180", "-o", job.paths.package}, job.url);
    if (!run) {
        send_error(job.sender, "Lỗi kết nối tải: " + run.error());
        return false;
    }
    if (!run->success()) {
        send_error(job.sender, "Lỗi tải gói: exit code " + run->text());
        return false;
    }
    return true;
}

// Checks that the download left a package of a plausible size; false (after sending the error)
// when not. A package that is too small is removed.
bool package_size_ok(const InstallJob& job) {
    struct stat64 st{};
    if (::stat64(job.paths.package.c_str(), &st) != 0) {
        send_error(job.sender, "Không tìm thấy file tải về");
        return false;
    }
    if (st.st_size < kSmallestPackage) {
        ::unlink(job.paths.package.c_str());
        send_error(job.sender, "Gói tải về bị lỗi hoặc rỗng");
        return false;
    }
    return true;
}

}  // namespace

void run_update_install(InstallJob job) {
    log_line("[Updater] Starting download from: " + job.url);
    send(job.sender, {15});
    if (!download_package(job)) return;
    send(job.sender, {50});
    if (!package_size_ok(job)) return;
    send(job.sender, {75});
    log_line("[Updater] Extracting package into: " + job.paths.app_dir);
    const Status extracted = extract_package(job.paths.package, job.paths.app_dir);
    ::unlink(job.paths.package.c_str());
    if (!extracted) {
        send_error(job.sender, "Lỗi giải nén: " + extracted.error());
        return;
    }
    send(job.sender, {95});
    mark_executable(job.paths.app_dir);
    send(job.sender, {100});
    (void)job.sender.send(UpdateEvent{UpdateEvent::Done{std::move(job.version)}});
}

void update_install_thread(UpdateSender sender, std::string url, std::string version, InstallPaths paths) {
    run_update_install(InstallJob{std::move(sender), std::move(url), std::move(version), std::move(paths)});
}

}  // namespace zr
