/*
 * Builds the shared failure text: Fail("read", "a.txt", "denied") throws "failed to read 'a.txt':
 * denied". ErrnoText supplies system reasons.
 */
#include "util/error.h"

#include <system_error>

namespace util {

void Fail(std::string_view operation, std::string_view thing, std::string_view reason) {
  std::string text = "failed to ";
  text.append(operation).append(" '").append(thing).append("': ").append(reason);
  throw Error(text);
}

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace util
