// Four 0xAARRGGBB pixels at a time with the compiler's generic vectors (SSE2 on x86-64, NEON on
// ARM, plain registers where neither exists), for the drawing fast paths:
//
//   U32x4 v = load4(row + i);
//   const auto br = (U16x8)(v & 0x00FF00FFu);          // blue, red, blue, red, ... in 16-bit lanes
//   store4(row + i, (U32x4)(br * keep / d255) | ...);
//
// Seen as eight 16-bit lanes, (p & 0x00FF00FF) holds blue and red and ((p >> 8) & 0x00FF00FF) green
// and alpha, each with room for a product of two bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zr {

// Lane vectors built by hand, such as {blue, red, blue, red, ...}, line up with the halves of the
// pixels only when the low half of a 32-bit value comes first in memory. Both consoles' ARM cores
// and x86-64 are little-endian; a big-endian build must not compile into wrong colours.
static_assert(std::endian::native == std::endian::little, "the drawing fast paths assume little-endian lanes");

typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

inline U32x4 load4(const uint32_t* p) {
    U32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(uint32_t* p, U32x4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace zr
