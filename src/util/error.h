// The error type of the file, digest and compression helpers.
//
// Thread safety: Fail and the Error type are safe from any thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace util {

// Raised by every helper of this folder on misuse or a failed operation; its text
// reads "failed to <operation> '<thing>': <reason>".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws util::Error with the text "failed to <operation> '<thing>': <reason>".
[[noreturn]] void Fail(std::string_view operation, std::string_view thing, std::string_view reason);

// The text of errno value `code`, as strerror gives it.
std::string ErrnoText(int code);

}  // namespace util
