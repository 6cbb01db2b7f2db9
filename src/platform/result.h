// What a function that can fail for a reason the user should read gives
// back: its value, or the reason in words. See "Errors" in
// docs/developers.md for when to use it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// Why something could not be done, as the user reads it.
struct Error {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : held_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return held_.index() == 0; }

    // The value; only when ok().
    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }

    // Why it failed; only when !ok().
    const std::string& error() const { return std::get<1>(held_).message; }

private:
    std::variant<T, Error> held_;
};

// Done, or why not.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    const std::string& error() const { return error_->message; }

private:
    std::optional<Error> error_;
};

}  // namespace platform
