// The catalogue records that the backend's JSON answers carry, and their readers.
//
//   Result<std::vector<Movie>> home = parse_movie_list(body);
//   if (!home) log_line("[Cinaro] Failed to parse JSON response");
//   Result<MovieDetail> d = parse_movie_detail(body);   // d->episodes in document order
//
// Records are plain values, copied whole where a second owner needs them. Each reader returns the
// complete result or an error text naming the first fault; nothing is logged. Any thread may call
// the readers at the same time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zr {

// One entry of the home list, a category list or a search result.
struct Movie {
    std::string id;
    std::string title;
    std::string slug;
    std::string thumbnail;
    std::string backdrop;
    std::optional<uint32_t> year;
    std::optional<std::string> quality;
    std::optional<std::string> time;
    std::optional<std::string> category;

    bool operator==(const Movie&) const = default;
};

// One episode of one source server.
struct Episode {
    uint32_t number = 0;
    std::string title;
    std::string url;
    std::optional<std::string> serverName;

    bool operator==(const Episode&) const = default;
};

// One title with every episode of every source server.
struct MovieDetail {
    std::string id;
    std::string title;
    std::string slug;
    std::string thumbnail;
    std::string backdrop;
    std::string description;
    std::vector<Episode> episodes;

    bool operator==(const MovieDetail&) const = default;
};

// A JSON array of movies, each in object or array form.
[[nodiscard]] Result<std::vector<Movie>> parse_movie_list(std::string_view text);
// One detail record in object or array form.
[[nodiscard]] Result<MovieDetail> parse_movie_detail(std::string_view text);
// A JSON array of episodes: the value of a detail's "episodes".
[[nodiscard]] Result<std::vector<Episode>> read_episode_list(std::string_view text);

}  // namespace zr
