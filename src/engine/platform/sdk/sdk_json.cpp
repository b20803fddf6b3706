/*
 * Parses JSON with a depth check that runs during parsing, so excessive nesting stops it early.
 * The library's exceptions are replaced because their messages can quote the input; the derived
 * types must be caught before the general one.
 */
#include "engine/platform/sdk/sdk_json.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace sdk {

nlohmann::json ParseSdkJson(std::string_view text) {
  try {
    return nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > kMaxJsonDepth)
        throw std::runtime_error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      return true;
    });
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error("invalid JSON at byte " + std::to_string(e.byte));
  } catch (const nlohmann::json::out_of_range&) {
    throw std::runtime_error("invalid JSON: a number is out of range");
  } catch (const nlohmann::json::exception&) {
    throw std::runtime_error("invalid JSON");
  }
}

}  // namespace sdk
