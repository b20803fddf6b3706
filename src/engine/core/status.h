// How C++ code of every layer reports an error: one exception type for a failed
// operation, and one value type for an error that must wait or travel.
//
// - A function that cannot do what it was asked throws engine::Error (usually
//   through Fail, whose text reads "failed to <operation> '<thing>': <reason>").
//   Error types of a part (a usage error, a socket misuse, a script error) derive
//   from it, so a caller that only reports catches engine::Error or std::exception.
// - Where the caller handles a failure on the spot instead of passing it on, or an
//   exception cannot reach it — a check whose failure is an expected outcome (a
//   signature, a settings or events file), a callback that a C library calls, a hand-
//   over from a worker thread to the main thread, a completion that a script
//   receives — the function returns or carries a Status: ok, or the error's text.
//   Status::Raise turns it back into an Error where throwing is possible again.
// - Exceptions stop at the script edge: the binding layer turns every one into a
//   script error of the calling script, and logs a script error raised in a callback.
//   Nothing returns an optional text or a bool with an out-text to mean an error.
//
// Thread safety: every function here may be called from any thread; a Status is a
// plain value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// The exception of a failed operation; what() is the whole message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text "failed to <operation> '<thing>': <reason>".
std::string FailureText(std::string_view operation, std::string_view thing, std::string_view reason);

// Throws Error with FailureText(operation, thing, reason).
[[noreturn]] void Fail(std::string_view operation, std::string_view thing, std::string_view reason);

// The text of errno value `code`, as strerror gives it.
std::string ErrnoText(int code);

// The outcome of an operation that reports its error as a value.
class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status Ok() { return {}; }
  // A failure with this whole message (not empty).
  static Status Failure(std::string message) { return Status(std::move(message)); }
  // A failure with FailureText(operation, thing, reason).
  static Status Failed(std::string_view operation, std::string_view thing, std::string_view reason) {
    return Status(FailureText(operation, thing, reason));
  }

  bool ok() const { return !failed_; }
  // The message of a failure; "" when ok.
  const std::string& message() const { return message_; }
  // Throws Error with the message when this is a failure; does nothing when ok.
  void Raise() const;

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  std::string message_;
};

}  // namespace engine
