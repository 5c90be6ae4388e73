// Kernel input records for the input readers' tests, in the platform's own layout (24 bytes on
// 64-bit systems, 16 on 32-bit ARM), as bytes ready to be written where a device would be read.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace zr::test {

inline std::string input_record(uint16_t type, uint16_t code, int32_t value) {
    input_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return std::string(reinterpret_cast<const char*>(&ev), sizeof ev);
}

}  // namespace zr::test
