// Installing an update: the install thread downloads the package that the last check named,
// checks its size, unpacks it over the app folder, makes the launcher and the package's programs
// executable and reports each stage on the update channel (Progress 15, 50, 75, 95, 100, then
// Done with the version, or one Error with a text ready to show).
//
//   spawn_detached([tx = updates, url = info.download_url, version = info.version]() mutable {
//       update_install_thread(std::move(tx), std::move(url), std::move(version));
//   });
//
// Tests point the package file and the app folder elsewhere through `InstallPaths`. The install
// runs on a detached thread of its own and shares nothing but its sender; the main loop decides
// when one may start, and two installs must not run at once.
#pragma once

#include <string>

#include "common/config.h"
#include "updater/update_check.h"

namespace zr {

// Where the package is downloaded to and the folder it is unpacked into.
struct InstallPaths {
    std::string package = std::string(config::kUpdateZip);
    std::string app_dir = std::string(config::kAppDir);
};

struct InstallJob {
    UpdateSender sender;
    std::string url;      // the package address, handed to curl as the last argument
    std::string version;  // reported by Done
    InstallPaths paths;
};

// One whole install; reports only through the job's sender, which it drops when it returns.
void run_update_install(InstallJob job);

// Body of the install thread.
void update_install_thread(UpdateSender sender, std::string url, std::string version, InstallPaths paths = {});

}  // namespace zr
