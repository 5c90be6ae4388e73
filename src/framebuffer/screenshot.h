// Screenshots: the back buffer written as an image file whose format follows the file name's
// extension (ASCII case ignored): "png" and "apng" give an 8-bit RGBA PNG, "webp" a lossless WebP.
// Every other extension, the JPEG ones included (the image has an alpha channel, which JPEG cannot
// hold), and a name without one are refused before anything is created on disk.
//
//   if (Status s = save_screenshot(fb, "/tmp/home.png"); !s)
//       log_line("[Native] Failed to save screenshot: " + s.error());
//
// The pixels are written exactly as stored, alpha byte included. Main thread only (it reads the
// back buffer, which has no lock).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framebuffer/framebuffer.h"

namespace zr {

[[nodiscard]] Status save_screenshot(const Framebuffer& fb, const std::string& path);

// The extension of the path's final component: the text after its last full stop. Nothing when
// the component has no full stop, starts with its only one (".png"), or is "..".
std::optional<std::string_view> path_extension(std::string_view path);

}  // namespace zr
