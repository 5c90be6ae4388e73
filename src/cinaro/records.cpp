/*
 * Describes the three catalogue records to the generic JSON reader and gives each type its reader.
 * Each record_desc specialisation lists, field by field, the JSON key, the member it fills and
 * whether the key is required. The three public parsers only instantiate the list or single-record
 * template for their type.
 */
#include "cinaro/records.h"

#include "cinaro/json_record.h"

namespace zr {

template <>
const RecordDesc& record_desc<Movie>() {
    // A function-local static is built once, on first use. The language makes that first build
    // safe when several threads call at the same time. It is then returned by reference for the
    // rest of the program.
    static const RecordDesc desc{"Movie",
                                 {field<&Movie::id>("id", Presence::Required),
                                  field<&Movie::title>("title", Presence::Required),
                                  field<&Movie::slug>("slug", Presence::Defaulted),
                                  field<&Movie::thumbnail>("thumbnail", Presence::Defaulted),
                                  field<&Movie::backdrop>("backdrop", Presence::Defaulted),
                                  field<&Movie::year>("year", Presence::Defaulted),
                                  field<&Movie::quality>("quality", Presence::Defaulted),
                                  field<&Movie::time>("time", Presence::Defaulted),
                                  field<&Movie::category>("category", Presence::Defaulted)}};
    return desc;
}

template <>
const RecordDesc& record_desc<Episode>() {
    // Number, title and url are required; only the server name may be absent, and the server
    // helpers then treat such an episode as "Server 1".
    static const RecordDesc desc{"Episode",
                                 {field<&Episode::number>("number", Presence::Required),
                                  field<&Episode::title>("title", Presence::Required),
                                  field<&Episode::url>("url", Presence::Required),
                                  field<&Episode::serverName>("serverName", Presence::Defaulted)}};
    return desc;
}

template <>
const RecordDesc& record_desc<MovieDetail>() {
    static const RecordDesc desc{"MovieDetail",
                                 {field<&MovieDetail::id>("id", Presence::Required),
                                  field<&MovieDetail::title>("title", Presence::Required),
                                  field<&MovieDetail::slug>("slug", Presence::Defaulted),
                                  field<&MovieDetail::thumbnail>("thumbnail", Presence::Defaulted),
                                  field<&MovieDetail::backdrop>("backdrop", Presence::Defaulted),
                                  field<&MovieDetail::description>("description", Presence::Defaulted),
                                  field<&MovieDetail::episodes>("episodes", Presence::Defaulted)}};
    return desc;
}

Result<std::vector<Movie>> parse_movie_list(std::string_view text) { return parse_record_list<Movie>(text); }

Result<MovieDetail> parse_movie_detail(std::string_view text) { return parse_record<MovieDetail>(text); }

Result<std::vector<Episode>> read_episode_list(std::string_view text) { return parse_record_list<Episode>(text); }

}  // namespace zr
