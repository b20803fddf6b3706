// The reason of a JSON parse failure as the SDK code reports it: the byte where it
// failed, never the text around it (SDK texts may carry tokens).
//
// Thread safety: any thread.
#pragma once

#include <exception>
#include <string>

namespace sdk {

// "invalid JSON at byte N" for a parse error of the JSON reader, else "invalid JSON".
std::string JsonFailureReason(const std::exception& e);

}  // namespace sdk
