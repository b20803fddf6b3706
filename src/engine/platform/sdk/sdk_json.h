// Reading the JSON texts that reach the SDK code (scripts' order and role JSON,
// stand-in events, native call arguments). Failures never quote the text: SDK texts
// may carry tokens.
//
// Thread safety: any thread.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace sdk {

// The deepest nesting of arrays and objects accepted.
inline constexpr int kMaxJsonDepth = 64;

// Parses a JSON text. Throws std::runtime_error with the reason "invalid JSON at
// byte N", "invalid JSON: a number is out of range" or "JSON nested deeper than
// 64 levels".
nlohmann::json ParseSdkJson(std::string_view text);

}  // namespace sdk
