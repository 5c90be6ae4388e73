// The embedded TrueType font's bytes, compiled into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {
extern const unsigned char zr_font_data[];
extern const uint64_t zr_font_size;
}

namespace zr {

inline std::span<const unsigned char> embedded_font() {
    return {zr_font_data, static_cast<size_t>(zr_font_size)};
}

}  // namespace zr
