// Result<T>: a value or an error text, the way every fallible call of this program reports failure.
//
//   Result<Framebuffer> r = open_something();
//   if (!r) { log_line("[Native] " + r.error()); return; }
//   use(r.value());
//
// Result<void> carries only success or an error text. There are no exceptions in this program:
// a failure is a value that the caller must look at ([[nodiscard]]).
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace zr {

// Wraps an error text so that Result<std::string> can tell a value from an error.
struct Error {
    std::string text;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(v_).text; }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.text)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool ok_ = true;
};

using Status = Result<void>;

}  // namespace zr
