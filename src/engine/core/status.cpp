/*
 * Builds failure texts and raises them as engine::Error, at once through Fail or later from a
 * stored Status.
 */
#include "engine/core/status.h"

#include <system_error>

namespace engine {

std::string FailureText(std::string_view operation, std::string_view thing, std::string_view reason) {
  std::string text = "failed to ";
  text.append(operation).append(" '").append(thing).append("': ").append(reason);
  return text;
}

void Fail(std::string_view operation, std::string_view thing, std::string_view reason) {
  throw Error(FailureText(operation, thing, reason));
}

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

void Status::Raise() const {
  // The flag decides, not the text, so a failure with an empty message still throws.
  if (failed_) throw Error(message_);
}

}  // namespace engine
