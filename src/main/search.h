// The Search screen: the on-screen keyboard's cursor and keys, and the search request that
// replaces the home rows with one row of results.
//
//   handle_search_button(shell, app, Button::A);   // types SEARCH_KEYS[row][col], or searches on "OK"
//   std::vector<Movie> found = search_movies(service, "ABC 123");   // asks for q=ABC+123
//
// Main thread only: the request blocks the caller for at most curl's own time limit.
#pragma once

#include <string_view>
#include <vector>

#include "cinaro/home_rows.h"
#include "cinaro/records.h"
#include "input/input.h"
#include "main/app_state.h"
#include "main/shell.h"

namespace zr {

// Handles one press on the Search screen; true when it asks the program to end (Menu).
bool handle_search_button(Shell& shell, AppState& app, Button button);

// One search request, without retry; the films found, or none on any failure.
std::vector<Movie> search_movies(const CinaroService& service, std::string_view query);

// The row that stands in for the home rows after a search for `query`.
HomeRow search_result_row(std::string_view query, const std::vector<Movie>& films);

}  // namespace zr
