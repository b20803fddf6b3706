/*
 * Turns numbers into text with fmt, after naming NaN and the infinities itself, and other script
 * values through the global `tostring`.
 */
#include "script/number_text.h"

#include <cmath>

#include <fmt/format.h>

namespace script {

std::string NumberText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return fmt::format("{}", value);
}

std::string NumberText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return fmt::format("{}", value);
}

std::string ValueText(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) return NumberText(lua_tonumber(L, idx));
  lua_getglobal(L, "tostring");
  // Pushing `tostring` moved relative indexes down by one: a value at -1 is now at -2.
  lua_pushvalue(L, idx < 0 ? idx - 1 : idx);
  lua_call(L, 1, 1);
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string text = s ? std::string(s, n) : std::string();
  lua_pop(L, 1);
  return text;
}

}  // namespace script
