// Reading JSON texts that come from outside the process (bundle indexes, prefabs,
// scenes, manifests, settings, input and SDK events files, order and role texts).
// The nesting depth is checked before the text is parsed, in time linear in its
// length, so no text can make a later walk or copy of the tree recurse without
// bound. Failures never quote the
// text: some texts carry tokens.
//
// Thread safety: any thread.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// The deepest nesting of arrays and objects a text may have.
inline constexpr int kMaxJsonDepth = 256;

// Parses a JSON text. Throws std::runtime_error with the reason "invalid JSON at
// byte N", "invalid JSON: a number is out of range" or "JSON nested deeper than
// 256 levels"; the reason names no part of the text.
nlohmann::json ParseJson(std::string_view text);

// The array member `name` of `object`, or an empty array when there is none; no
// copy is made. Throws std::runtime_error "\"<name>\" is not a list" when the
// member is there but no array.
const nlohmann::json& ListMember(const nlohmann::json& object, const char* name);

}  // namespace engine
