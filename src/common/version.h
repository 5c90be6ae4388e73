// The program's own version: shown in the version line and on the update page, and compared
// with the app store's entry by the update check.
#pragma once

#include <string_view>

namespace zr {

inline constexpr std::string_view APP_VERSION = "1.0.0";

}  // namespace zr
