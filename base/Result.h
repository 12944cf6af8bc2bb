#pragma once

// The outcome of an operation that can fail in an expected way (a file that cannot be written,
// a picture the library refuses): its value, or a message that says why not. The libraries
// return failures as results; only the program entries turn them into messages, exit statuses
// or exceptions.

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tarvomi {

struct Failure {
  explicit Failure(std::string message, std::error_code code = {})
      : Message(std::move(message)), Code(code) {}
  // The system refused: its own words.
  explicit Failure(std::error_code code) : Message(code.message()), Code(code) {}
  std::string Message;   // a sentence without the name of the file concerned
  std::error_code Code;  // the system's error, when the system refused
};

template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : outcome_(std::move(value)) {}
  Result(Failure failure) : outcome_(std::move(failure)) {}

  explicit operator bool() const { return outcome_.index() == 0; }
  T& operator*() { return std::get<0>(outcome_); }
  const T& operator*() const { return std::get<0>(outcome_); }
  T* operator->() { return &std::get<0>(outcome_); }
  const T* operator->() const { return &std::get<0>(outcome_); }
  const Failure& Error() const { return std::get<1>(outcome_); }
  const std::string& Message() const { return Error().Message; }

 private:
  std::variant<T, Failure> outcome_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  explicit operator bool() const { return !failure_; }
  const Failure& Error() const { return *failure_; }
  const std::string& Message() const { return failure_->Message; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace tarvomi
