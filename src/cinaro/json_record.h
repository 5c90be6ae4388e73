// Typed JSON records: reads JSON text straight into plain structs in one pass, under the program's
// record rules. A record comes as an object (keys in any order; unknown keys skipped with values of
// any depth; a field's key twice is an error) or as an array of its field values in declaration
// order, which may end early only where every remaining field has a default. Text fields take only
// strings, integer fields only integer literals within range (no minus zero), list fields only
// arrays. One strict JSON value, surrounded by nothing but space, tab, LF and CR; no byte-order mark.
//
// A record describes its fields once:
//
//   struct Point { std::string name; uint32_t x = 0; std::optional<std::string> note; };
//   template <> const RecordDesc& record_desc<Point>() {
//       static const RecordDesc d{"Point", {field<&Point::name>("name", Presence::Required),
//                                           field<&Point::x>("x", Presence::Defaulted),
//                                           field<&Point::note>("note", Presence::Defaulted)}};
//       return d;
//   }
//   Result<std::vector<Point>> r = parse_record_list<Point>(R"([{"name":"a","x":1}, ["b"]])");
//
// Field types: std::string, uint32_t, uint64_t, int32_t, int64_t, each possibly inside std::optional
// (which accepts null), and std::vector of another described record. A defaulted field may be
// absent and keeps the record's default member value; an optional field may be absent from the
// object form. Errors are one line naming the first fault with its line and column, with the record
// named "struct Point" (or "struct Point with 3 elements" for an array form that ends too early).
//
// The readers keep no state: any thread may call them at any time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/result.h"

namespace zr {

enum class FieldType : uint8_t { Text, U32, U64, I32, I64, RecordList };

enum class Presence : uint8_t {
    Required,   // must be present (an optional type still accepts null)
    Defaulted,  // may be absent and then keeps the default member value
};

struct RecordDesc;

struct FieldDesc {
    std::string_view key;
    FieldType type;
    bool optional;     // held in std::optional: null reads as none
    bool has_default;  // may be absent
    void* (*member)(void* record);
    // RecordList fields only: the element record and how to add one default element.
    const RecordDesc& (*element)() = nullptr;
    void* (*append)(void* list) = nullptr;
};

struct RecordDesc {
    std::string_view name;  // "Movie" reads "struct Movie" in error texts
    std::vector<FieldDesc> fields;
};

// Each readable record specialises this (in the .cpp that reads it) to describe its fields.
template <class T>
const RecordDesc& record_desc();

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {};

template <class T>
constexpr FieldType field_type_of() {
    if constexpr (std::is_same_v<T, std::string>) return FieldType::Text;
    else if constexpr (std::is_same_v<T, uint32_t>) return FieldType::U32;
    else if constexpr (std::is_same_v<T, uint64_t>) return FieldType::U64;
    else if constexpr (std::is_same_v<T, int32_t>) return FieldType::I32;
    else if constexpr (std::is_same_v<T, int64_t>) return FieldType::I64;
    else {
        static_assert(IsVector<T>::value, "unsupported field type");
        return FieldType::RecordList;
    }
}

template <class T>
struct Unoptional {
    using type = T;
    static constexpr bool optional = false;
};
template <class T>
struct Unoptional<std::optional<T>> {
    using type = T;
    static constexpr bool optional = true;
};

template <class M>
struct MemberOf;
template <class R, class V>
struct MemberOf<V R::*> {
    using record = R;
    using value = V;
};

template <class E>
void* append_default(void* list) {
    return &static_cast<std::vector<E>*>(list)->emplace_back();
}

}  // namespace detail

// Describes the field `Member` under JSON key `key`.
template <auto Member>
FieldDesc field(std::string_view key, Presence presence) {
    using M = detail::MemberOf<decltype(Member)>;
    using R = typename M::record;
    using U = detail::Unoptional<typename M::value>;
    constexpr FieldType type = detail::field_type_of<typename U::type>();
    FieldDesc f{key, type, U::optional,
                presence == Presence::Defaulted,
                [](void* r) -> void* { return &(static_cast<R*>(r)->*Member); }};
    if constexpr (type == FieldType::RecordList) {
        static_assert(!U::optional, "a list field cannot be optional");
        using E = typename U::type::value_type;
        f.element = [] () -> const RecordDesc& { return record_desc<E>(); };
        f.append = &detail::append_default<E>;
    }
    return f;
}

// Reads one record of `desc` into `*record`, which must hold a default-constructed record.
[[nodiscard]] Status read_record(std::string_view text, const RecordDesc& desc, void* record);
// Reads a JSON array of records of `desc`; `append` adds a default element to `*list`.
[[nodiscard]] Status read_record_list(std::string_view text, const RecordDesc& desc, void* list,
                                      void* (*append)(void* list));

// Runs `lex`, a run of the JSON lexer over the text it is given, on `text` under the program's rule
// for NUL bytes. The lexer takes a NUL byte for the end of its input and would accept whatever
// follows it, yet no JSON text holds a raw NUL byte: so `lex` is given `text` only up to its first
// NUL, and when it accepts that part, a NUL that follows is the fault "unexpected NUL byte at line L
// column C". An error of `lex` is returned as it is: its fault lies before the NUL (or is the NUL,
// met as an early end of the text). Every reader of JSON text in the program goes through here.
[[nodiscard]] Status lex_json_text(std::string_view text, const std::function<Status(std::string_view)>& lex);

// The JSON lexer's error message `what` with the position of its fault. The lexer counts a line feed
// it has just read as the start of the next line ("line 3, column 0" for a line feed at the end of
// line 2), and its number overflow names no position at all; so the position is worked out anew
// from `chars_read`, the count of bytes of `text` the lexer had taken when it gave up (its position).
// A syntax error names the last byte taken, the one that broke the syntax, in the lexer's own form
// "parse error at line L, column C: ...", with columns from 1; any other error gets
// " at line L column C" of the next byte, where the record reader's faults on a value point too. The
// message's "[json.exception...] " prefix is dropped. The excerpt the lexer quotes may end inside a
// character or hold control bytes: each reader makes its whole error one line (`one_line_text`).
std::string json_lexer_error(std::string_view text, size_t chars_read, std::string_view what);

// Appends `text` to `out` as a JSON string: quote, backslash and the control characters escaped,
// everything else (the slash, U+007F and all non-ASCII text) as its UTF-8 bytes.
void append_json_string(std::string& out, std::string_view text);

template <class T>
[[nodiscard]] Result<T> parse_record(std::string_view text) {
    T value{};
    Status s = read_record(text, record_desc<T>(), &value);
    if (!s) return make_error(s.error());
    return value;
}

template <class T>
[[nodiscard]] Result<std::vector<T>> parse_record_list(std::string_view text) {
    std::vector<T> list;
    Status s = read_record_list(text, record_desc<T>(), &list, &detail::append_default<T>);
    if (!s) return make_error(s.error());
    return list;
}

}  // namespace zr
