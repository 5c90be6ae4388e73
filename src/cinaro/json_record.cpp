/*
 * Reads JSON text into plain structs described by `RecordDesc`, driving the JSON library's SAX
 * parser with `RecordReader` as its handler. The reader keeps a stack of frames, one for each
 * record object, array-form record or record list being filled, and `next_slot` works out from the
 * top frame where each incoming value goes; scalars are written straight into their members
 * through the field's `member` pointer. `run_reader` is the one entry path. It refuses a
 * byte-order mark, lexes under the NUL rule of `lex_json_text`, and feeds the parser through
 * `TrackingIterator`, so a fault the reader finds gets the position of the last byte read. Finally
 * it flattens the error to one line. `read_record` and `read_record_list` differ only in the root
 * slot they hand it.
 */
#include "cinaro/json_record.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/text.h"

namespace zr {

namespace {

using Json = nlohmann::json;

// Feeds the JSON lexer byte by byte and remembers the last byte it looked at, so that a fault the
// record reader finds can be given a line and column (the lexer tells only about its own faults).
struct TrackingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    // `p` is the byte under the iterator; `last` points at one variable shared by the begin and
    // end copies, so every dereference of either updates the same position.
    const char* p = nullptr;
    const char** last = nullptr;

    char operator*() const {
        *last = p;
        return *p;
    }
    TrackingIterator& operator++() {
        ++p;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator old = *this;
        ++p;
        return old;
    }
    bool operator==(const TrackingIterator& o) const { return p == o.p; }
    bool operator!=(const TrackingIterator& o) const { return p != o.p; }
};

// The type word in "expected ..." messages; "a value" is reached only for a value outside the
// listed enumerators.
std::string_view expected_text(FieldType t) {
    switch (t) {
        case FieldType::Text: return "a string";
        case FieldType::U32: return "u32";
        case FieldType::U64: return "u64";
        case FieldType::I32: return "i32";
        case FieldType::I64: return "i64";
        case FieldType::RecordList: return "a sequence";
    }
    return "a value";
}

std::string struct_text(const RecordDesc& d) { return "struct " + std::string(d.name); }

// " at line L column C" for the byte at `offset` of `text`.
std::string position_text(std::string_view text, size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t line_start = before.rfind('\n');
    // Columns count from 1: for "a\nbc" and offset 3, `before` is "a\nb", the line is 2 and
    // `line_start` is 1, so the column is 3 - 1 = 2, the 'c'.
    const size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// `optional` must match the member's declared type, since the cast picks `std::optional<V>` or `V`
// from it; `field<>` sets both from the same type.
template <class V>
void store(void* member, bool optional, V value) {
    if (optional) *static_cast<std::optional<V>*>(member) = std::move(value);
    else *static_cast<V*>(member) = std::move(value);
}

// Where the next JSON value goes.
struct Slot {
    // `Fault` means the fault is already recorded, so handlers that receive it add no second
    // message.
    enum Kind { Skip, Field, Record, List, Fault } kind = Fault;
    const FieldDesc* field = nullptr;  // Field
    void* target = nullptr;            // Field: the member; Record: the record; List: the vector
    const RecordDesc* desc = nullptr;  // Record, List: the (element) record
    void* (*append)(void*) = nullptr;  // List
};

// The SAX handler: a stack of records and lists under construction, each value going straight
// into its member. Unknown keys' values are skipped by depth counting, without being built.
class RecordReader {
public:
    // `last` is the position variable that `TrackingIterator` writes; `root` is where the
    // top-level value goes.
    RecordReader(std::string_view text, const char* const* last, Slot root)
        : text_(text), last_(last), root_(root) {}

    const std::string& error() const { return error_; }

    // Null is accepted only for a skipped value or an optional field; anywhere else it is a type
    // fault.
    bool null() {
        const Slot s = next_slot();
        if (s.kind == Slot::Skip) return true;
        if (s.kind == Slot::Field && s.field->optional) return reset_optional(s);
        return type_fault(s, "null");
    }
    bool boolean(bool v) {
        const Slot s = next_slot();
        return s.kind == Slot::Skip || type_fault(s, std::string("boolean `") + (v ? "true" : "false") + "`");
    }
    bool number_unsigned(uint64_t v) {
        const Slot s = next_slot();
        if (s.kind == Slot::Skip) return true;
        const std::string shown = "integer `" + std::to_string(v) + "`";
        if (s.kind != Slot::Field) return type_fault(s, shown);
        const FieldDesc& f = *s.field;
        switch (f.type) {
            case FieldType::U32:
                // For example 4294967296 into a u32 field gives "invalid value: integer
                // `4294967296`, expected u32", a value fault rather than a type fault.
                if (v > std::numeric_limits<uint32_t>::max()) return value_fault(f, shown);
                return store(s.target, f.optional, static_cast<uint32_t>(v)), true;
            case FieldType::U64: return store(s.target, f.optional, v), true;
            case FieldType::I32:
                if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return value_fault(f, shown);
                return store(s.target, f.optional, static_cast<int32_t>(v)), true;
            case FieldType::I64:
                if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return value_fault(f, shown);
                return store(s.target, f.optional, static_cast<int64_t>(v)), true;
            default: return type_fault(s, shown);
        }
    }
    // The lexer reports every literal with a minus sign here, so zero means "-0".
    bool number_integer(int64_t v) {
        const Slot s = next_slot();
        if (s.kind == Slot::Skip) return true;
        const std::string shown = v == 0 ? "integer `-0`" : "integer `" + std::to_string(v) + "`";
        if (s.kind != Slot::Field) return type_fault(s, shown);
        const FieldDesc& f = *s.field;
        switch (f.type) {
            case FieldType::U32:
            case FieldType::U64: return value_fault(f, shown);
            case FieldType::I32:
                if (v == 0 || v < std::numeric_limits<int32_t>::min()) return value_fault(f, shown);
                return store(s.target, f.optional, static_cast<int32_t>(v)), true;
            case FieldType::I64:
                if (v == 0) return value_fault(f, shown);
                return store(s.target, f.optional, v), true;
            default: return type_fault(s, shown);
        }
    }
    // Fractions, exponents and integers beyond 64 bits all arrive here.
    bool number_float(double, const std::string& raw) {
        const Slot s = next_slot();
        if (s.kind == Slot::Skip) return true;
        // A raw text with no '.', 'e' or 'E' is an integer too long for 64 bits, such as
        // 18446744073709551616; integer fields report it as an out-of-range value, while text and
        // list fields still see a floating-point type fault.
        const bool integral = raw.find_first_of(".eE") == std::string::npos;
        if (integral && s.kind == Slot::Field && s.field->type != FieldType::Text &&
            s.field->type != FieldType::RecordList)
            return value_fault(*s.field, "integer `" + raw + "`");
        return type_fault(s, "floating point `" + raw + "`");
    }
    bool string(std::string& v) {
        const Slot s = next_slot();
        if (s.kind == Slot::Skip) return true;
        if (s.kind == Slot::Field && s.field->type == FieldType::Text) {
            store(s.target, s.field->optional, std::move(v));
            return true;
        }
        return type_fault(s, "string \"" + v + "\"");
    }
    bool binary(Json::binary_t&) { return fault("unexpected binary value"); }

    // Once inside a skipped value, objects and arrays only move `skip_depth_`; the skipped value's
    // own opening sets it to 1, and its matching close brings it back to 0.
    bool start_object(std::size_t) {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        const Slot s = next_slot();
        if (s.kind == Slot::Skip) return skip_depth_ = 1, true;
        if (s.kind != Slot::Record) return type_fault(s, "map");
        stack_.push_back(Frame{Frame::Object, s.desc, s.target, nullptr});
        return true;
    }
    bool key(std::string& k) {
        if (skip_depth_ > 0) return true;
        Frame& f = stack_.back();
        const auto& fields = f.desc->fields;
        // Fields are found by linear search; bit i of `seen` marks field i, which both detects a
        // repeated key and feeds the missing-field check in `end_object`.
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != k) continue;
            if (f.seen & (uint64_t{1} << i)) return fault("duplicate field `" + k + "`");
            f.seen |= uint64_t{1} << i;
            f.pending = static_cast<int>(i);
            return true;
        }
        // An unknown key makes its value skipped, at any depth, by the next `next_slot`.
        f.pending = kSkipValue;
        return true;
    }
    bool end_object() {
        if (skip_depth_ > 0) return --skip_depth_, true;
        const Frame& f = stack_.back();
        const auto& fields = f.desc->fields;
        // An absent field passes if it is defaulted or optional, so an optional field may be left
        // out of the object form even when it is marked Required.
        for (size_t i = 0; i < fields.size(); ++i) {
            const FieldDesc& fd = fields[i];
            if (!(f.seen & (uint64_t{1} << i)) && !fd.has_default && !fd.optional)
                return fault("missing field `" + std::string(fd.key) + "`");
        }
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        const Slot s = next_slot();
        switch (s.kind) {
            case Slot::Skip: return skip_depth_ = 1, true;
            case Slot::Record: stack_.push_back(Frame{Frame::ArrayForm, s.desc, s.target, nullptr}); return true;
            case Slot::List: stack_.push_back(Frame{Frame::List, s.desc, s.target, s.append}); return true;
            case Slot::Field:
                if (s.field->type != FieldType::RecordList) return type_fault(s, "sequence");
                stack_.push_back(Frame{Frame::List, &s.field->element(), s.target, s.field->append});
                return true;
            // `next_slot` has already recorded the trailing-element fault; returning false stops
            // the parse.
            case Slot::Fault: return false;
        }
        return false;
    }
    bool end_array() {
        if (skip_depth_ > 0) return --skip_depth_, true;
        const Frame& f = stack_.back();
        if (f.kind == Frame::ArrayForm) {
            const auto& fields = f.desc->fields;
            // Only `has_default` lets an array form end early, so an optional field without a
            // default cannot be left off. With three fields, an array of one element and field 2
            // not defaulted, the message is "invalid length 1, expected struct Point with 3
            // elements".
            for (size_t i = f.next; i < fields.size(); ++i) {
                if (!fields[i].has_default)
                    return fault("invalid length " + std::to_string(f.next) + ", expected " + struct_text(*f.desc) +
                                 " with " + std::to_string(fields.size()) + " elements");
            }
        }
        stack_.pop_back();
        return true;
    }

    // Lexer faults come here instead of through `fault`; their position is rebuilt from
    // `chars_read`, and returning false ends the parse.
    bool parse_error(std::size_t chars_read, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = json_lexer_error(text_, chars_read, ex.what());
        return false;
    }

private:
    // `kNoKey` marks no key pending; `kSkipValue` marks an unknown key whose value is to be
    // skipped.
    static constexpr int kNoKey = -1;
    static constexpr int kSkipValue = -2;

    struct Frame {
        enum Kind { Object, ArrayForm, List } kind;
        const RecordDesc* desc;
        void* target;
        void* (*append)(void*);
        uint64_t seen = 0;       // Object: fields whose key has been read
        int pending = kNoKey;    // Object: the field of the key just read
        size_t next = 0;         // ArrayForm: the field of the next element
    };

    // Each call consumes the destination it returns: an object's pending key is cleared, an array
    // form moves to its next field, and a list appends a default element before that element's
    // value is read.
    Slot next_slot() {
        if (skip_depth_ > 0) return Slot{Slot::Skip};
        if (stack_.empty()) return root_;
        Frame& f = stack_.back();
        switch (f.kind) {
            case Frame::Object: {
                const int k = std::exchange(f.pending, kNoKey);
                if (k == kSkipValue) return Slot{Slot::Skip};
                const FieldDesc* fd = &f.desc->fields[static_cast<size_t>(k)];
                return Slot{Slot::Field, fd, fd->member(f.target)};
            }
            case Frame::ArrayForm: {
                // An array form longer than the record's field list stops at the first extra
                // element.
                if (f.next >= f.desc->fields.size()) {
                    fault("trailing element, expected " + struct_text(*f.desc) + " with " +
                          std::to_string(f.desc->fields.size()) + " elements");
                    return Slot{Slot::Fault};
                }
                const FieldDesc* fd = &f.desc->fields[f.next++];
                return Slot{Slot::Field, fd, fd->member(f.target)};
            }
            case Frame::List: return Slot{Slot::Record, nullptr, f.append(f.target), f.desc};
        }
        return Slot{Slot::Fault};
    }

    // Null in an optional field means none.
    static bool reset_optional(const Slot& s) {
        switch (s.field->type) {
            case FieldType::U32: static_cast<std::optional<uint32_t>*>(s.target)->reset(); break;
            case FieldType::U64: static_cast<std::optional<uint64_t>*>(s.target)->reset(); break;
            case FieldType::I32: static_cast<std::optional<int32_t>*>(s.target)->reset(); break;
            case FieldType::I64: static_cast<std::optional<int64_t>*>(s.target)->reset(); break;
            case FieldType::Text: static_cast<std::optional<std::string>*>(s.target)->reset(); break;
            case FieldType::RecordList: break;
        }
        return true;
    }

    // A non-field, non-record slot here is the root list, hence "a sequence".
    bool type_fault(const Slot& s, const std::string& shown) {
        if (s.kind == Slot::Fault) return false;
        std::string expected;
        if (s.kind == Slot::Field) expected = expected_text(s.field->type);
        else if (s.kind == Slot::Record) expected = struct_text(*s.desc);
        else expected = "a sequence";
        return fault("invalid type: " + shown + ", expected " + expected);
    }
    bool value_fault(const FieldDesc& f, const std::string& shown) {
        return fault("invalid value: " + shown + ", expected " + std::string(expected_text(f.type)));
    }

    // Only the first fault is kept. Its offset is the last byte the parser dereferenced, or 0 when
    // nothing has been read yet.
    bool fault(std::string message) {
        if (!error_.empty()) return false;
        const size_t offset = *last_ == nullptr ? 0 : static_cast<size_t>(*last_ - text_.data());
        error_ = std::move(message) + position_text(text_, offset);
        return false;
    }

    std::string_view text_;
    const char* const* last_;
    Slot root_;
    std::vector<Frame> stack_;
    size_t skip_depth_ = 0;
    std::string error_;
};

Status run_reader(std::string_view text, Slot root) {
    // The lexer would silently skip a byte-order mark; the record rules reject it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return make_error("unexpected byte-order mark at line 1 column 1");
    const char* last = nullptr;
    RecordReader reader(text, &last, root);
    // `sax_parse` runs in strict mode, so anything after the single value other than whitespace
    // fails.
    Status s = lex_json_text(text, [&](std::string_view lexed) -> Status {
        TrackingIterator first{lexed.data(), &last}, end{lexed.data() + lexed.size(), &last};
        if (Json::sax_parse(first, end, &reader, nlohmann::json::input_format_t::json, true)) return {};
        // "invalid JSON" covers a parse that fails with no message recorded.
        return make_error(reader.error().empty() ? "invalid JSON" : reader.error());
    });
    // The description goes into log lines: values echoed from the document may hold line feeds (a
    // decoded escape) and the lexer's own "last read" excerpt may hold ill-formed UTF-8.
    if (!s) return make_error(one_line_text(s.error()));
    return s;
}

}  // namespace

// The root slot is a record, so the top-level value must be an object or an array form of `desc`.
Status read_record(std::string_view text, const RecordDesc& desc, void* record) {
    return run_reader(text, Slot{Slot::Record, nullptr, record, &desc});
}

// The root slot is a list, so the top-level value must be an array; each element is appended
// through `append` and then read as a record.
Status read_record_list(std::string_view text, const RecordDesc& desc, void* list, void* (*append)(void*)) {
    return run_reader(text, Slot{Slot::List, nullptr, list, &desc, append});
}

Status lex_json_text(std::string_view text, const std::function<Status(std::string_view)>& lex) {
    const size_t nul = std::min(text.find('\0'), text.size());
    Status s = lex(text.substr(0, nul));
    if (s && nul < text.size()) return make_error("unexpected NUL byte" + position_text(text, nul));
    return s;
}

std::string json_lexer_error(std::string_view text, size_t chars_read, std::string_view what) {
    // Drops everything up to the first "] ", the library's bracketed exception prefix.
    if (const size_t p = what.find("] "); p != std::string_view::npos) what.remove_prefix(p + 2);
    constexpr std::string_view kSyntax = "parse error at line ";
    const size_t colon = what.find(": ");
    if (what.substr(0, kSyntax.size()) == kSyntax && colon != std::string_view::npos) {
        // position_text's " at line L column C", in the lexer's own wording with a comma.
        std::string at = position_text(text, chars_read == 0 ? 0 : chars_read - 1);
        at.insert(at.rfind(" column"), ",");
        return "parse error" + at + std::string(what.substr(colon));
    }
    // Other errors, such as a number overflow, point at the next byte, as the reader's own value
    // faults do.
    return std::string(what) + position_text(text, chars_read);
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace zr
