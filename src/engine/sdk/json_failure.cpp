/*
 * Tells a parse error from other exceptions by a dynamic cast, so callers can pass any
 * std::exception.
 */
#include "engine/sdk/json_failure.h"

#include <nlohmann/json.hpp>

namespace sdk {

std::string JsonFailureReason(const std::exception& e) {
  if (const auto* p = dynamic_cast<const nlohmann::json::parse_error*>(&e))
    return "invalid JSON at byte " + std::to_string(p->byte);
  return "invalid JSON";
}

}  // namespace sdk
