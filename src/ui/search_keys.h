// The on-screen keyboard of the Search screen: four rows of ten key texts, the top row first. The
// renderer draws it and the keyboard logic of the main loop types from it, so both read this table.
//
//   std::string_view key = SEARCH_KEYS[app.keyboard_row][app.keyboard_col];   // "Q" at (1, 0)
//
// Constant data: any thread may read it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zr {

inline constexpr size_t kSearchKeyRows = 4;
inline constexpr size_t kSearchKeyCols = 10;

// "<-" deletes the last character and "OK" sends the search; every other key, the blank included,
// types its own text.
inline constexpr std::array<std::array<std::string_view, kSearchKeyCols>, kSearchKeyRows> SEARCH_KEYS = {{
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "-"},
    {"Z", "X", "C", "V", "B", "N", "M", " ", "<-", "OK"},
}};

}  // namespace zr
