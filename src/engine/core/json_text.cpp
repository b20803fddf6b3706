/*
 * Parses text into a tree under a depth limit that a parser callback enforces, and turns the JSON
 * library's exceptions into engine::Error. The list accessor works on a finished tree and throws
 * the same type.
 */
#include "engine/core/json_text.h"
#include "engine/core/status.h"

#include <stdexcept>
#include <string>

namespace engine {

nlohmann::json ParseJson(std::string_view text) {
  // The parser keeps its own nesting on the heap; refusing a container that opens
  // past the limit keeps the tree it builds shallow.
  auto depthCheck = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    // The outermost container opens at depth 0, so 256 nested arrays pass (depths 0 to 255) and
    // the 257th throws. The Error is no nlohmann exception, so the handlers below let it through
    // unchanged.
    if (opens && depth >= kMaxJsonDepth)
      throw engine::Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return true;
  };
  try {
    return nlohmann::json::parse(text, depthCheck);
  } catch (const nlohmann::json::parse_error& e) {
    // Only the position is used, because the library's own message can quote the last token read.
    throw engine::Error("invalid JSON at byte " + std::to_string(e.byte));
  } catch (const nlohmann::json::out_of_range&) {
    throw engine::Error("invalid JSON: a number is out of range");
  } catch (const nlohmann::json::exception&) {
    throw engine::Error("invalid JSON");
  }
}

const nlohmann::json& ListMember(const nlohmann::json& object, const char* name) {
  static const nlohmann::json* const empty = new nlohmann::json(nlohmann::json::array());
  // find gives end() for a value that is no object too, so that also yields the empty list; a
  // member that is null throws.
  auto it = object.find(name);
  if (it == object.end()) return *empty;
  if (!it->is_array()) throw engine::Error(std::string("\"") + name + "\" is not a list");
  return *it;
}

}  // namespace engine
