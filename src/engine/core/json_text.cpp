#include "engine/core/json_text.h"
#include "engine/core/status.h"

#include <stdexcept>
#include <string>

namespace engine {

namespace {

// Refuses a text whose arrays and objects nest deeper than the limit, in one pass
// that counts the brackets outside strings. It runs before the parser, so no
// parse builds a deep tree; a text that is also invalid may be refused for its
// depth before its first error.
void CheckJsonDepth(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        throw engine::Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

}  // namespace

nlohmann::json ParseJson(std::string_view text) {
  CheckJsonDepth(text);
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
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
