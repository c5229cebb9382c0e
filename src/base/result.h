#pragma once
// A value or the error text of a failure. Error texts are what the page finally sees, so they are
// plain UTF-8 sentences, never codes.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace memoquill {

struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const& { return std::get<1>(state_).text; }
  // Passes the failure on as the caller's own result.
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Read on a success they throw, as Result<T>'s do (std::get): a caller's slip ends its command
  // with an error answer rather than reading what is not there.
  const std::string& error() const& {
    expect_failure();
    return error_->text;
  }
  Error take_error() && {
    expect_failure();
    return std::move(*error_);
  }

 private:
  void expect_failure() const {
    if (!error_) throw std::logic_error("the error of a successful Result<void> was read");
  }

  std::optional<Error> error_;
};

}  // namespace memoquill
