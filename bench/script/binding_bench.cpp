// A bound static call with two numbers and a property read, next to the same
// function registered with the raw Lua C API (goal: at most 1.5 times the raw cost).
#include <benchmark/benchmark.h>

#include <cstring>

#include "script/binding.h"
#include "script/state.h"

namespace {

double gValue = 3;

int AddBound(lua_State* L) {
  lua_pushnumber(L, script::CheckNumber(L, 1) + script::CheckNumber(L, 2));
  return 1;
}
int AddRaw(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}
int ValueBound(lua_State* L) {
  lua_pushnumber(L, gValue);
  return 1;
}
// The raw form of a property: an __index function answering the key.
int ValueRaw(lua_State* L) {
  if (std::strcmp(luaL_checkstring(L, 2), "value") != 0) return luaL_error(L, "unknown member");
  lua_pushnumber(L, gValue);
  return 1;
}

void Loop(benchmark::State& st, const char* body) {
  script::ScriptState state;
  lua_State* L = state.L();
  script::ClassBuilder(L, "Bound").Static("Add", AddBound).StaticProperty("value", ValueBound);
  lua_newtable(L);
  lua_pushcfunction(L, AddRaw);
  lua_setfield(L, -2, "Add");
  lua_newtable(L);
  lua_pushcfunction(L, ValueRaw);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "Raw");
  std::string code = std::string("local n = ...; local s = 0; for i = 1, n do ") + body + " end; return s";
  luaL_loadstring(L, code.c_str());
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  constexpr int kPerIteration = 1000;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_pushinteger(L, kPerIteration);
    lua_call(L, 1, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  st.SetItemsProcessed(st.iterations() * kPerIteration);
}

void BM_StaticCallBound(benchmark::State& st) { Loop(st, "s = s + Bound.Add(i, 2)"); }
void BM_StaticCallRaw(benchmark::State& st) { Loop(st, "s = s + Raw.Add(i, 2)"); }
void BM_PropertyReadBound(benchmark::State& st) { Loop(st, "s = s + Bound.value"); }
void BM_PropertyReadRaw(benchmark::State& st) { Loop(st, "s = s + Raw.value"); }

BENCHMARK(BM_StaticCallBound);
BENCHMARK(BM_StaticCallRaw);
BENCHMARK(BM_PropertyReadBound);
BENCHMARK(BM_PropertyReadRaw);

}  // namespace

BENCHMARK_MAIN();
