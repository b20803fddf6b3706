// Running small Lua chunks in tests: a statement list, or an expression as text.
#pragma once

#include <lua.hpp>

#include <string>

namespace testsupport {

// Runs a chunk in L; returns "" or the error message.
inline std::string RunChunk(lua_State* L, const std::string& code) {
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    std::string err = lua_tostring(L, -1);
    lua_pop(L, 1);
    return err;
  }
  return "";
}

// Evaluates tostring(expr) in L; returns its text, or "error: <message>".
inline std::string EvalChunk(lua_State* L, const std::string& expr) {
  if (luaL_loadstring(L, ("return tostring(" + expr + ")").c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string err = lua_tostring(L, -1);
    lua_pop(L, 1);
    return "error: " + err;
  }
  std::string v = lua_tostring(L, -1);
  lua_pop(L, 1);
  return v;
}

}  // namespace testsupport
