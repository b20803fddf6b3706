// Each kind of script access to bound C++ next to the same C function registered
// through the raw Lua C API in the same state, and byte loads and stores next to LuaJIT FFI
// ones into plain memory. The summary prints each kind's bound and raw cost per
// access and their ratio (goal: at most 1.3; byte loads and stores within 2 of FFI).
// On a busy machine run it with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true: the summary takes each one's median.
//
// The raw forms are the idiomatic ones: lua_pushcfunction, luaL_checknumber,
// luaL_checkudata for the object, an __index/__newindex C function for fields and
// indexing. A raw callback does what a held script function guarantees: lua_pcall
// with a traceback message handler (kept in a stack slot by a caller outside any
// script frame, pushed from the registry by one inside a C function) and a check of
// the result that reports an error. The bare lua_pcall with no handler and no check
// is printed too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/adapt.h"
#include "script/binding.h"
#include "script/function_ref.h"
#include "script/state.h"

namespace {

constexpr int kPerIteration = 1000;
constexpr int kBytes = 256;

struct Counter {
  double value = 3;
  double Add(double a, double b) { return a + b + value; }
};

double AddStatic(double a, double b) { return a + b; }

// ---- the raw Lua C API forms --------------------------------------------------------

const char* kRawCounter = "bench.RawCounter";  // methods in an __index table
const char* kRawFields = "bench.RawFields";    // a field through __index/__newindex functions
const char* kRawBytes = "bench.RawBytes";

int RawAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}
Counter* RawSelf(lua_State* L) { return *static_cast<Counter**>(luaL_checkudata(L, 1, kRawCounter)); }
int RawMethodAdd(lua_State* L) {
  Counter* c = RawSelf(L);
  lua_pushnumber(L, c->Add(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
  return 1;
}
Counter* RawFieldsSelf(lua_State* L) { return *static_cast<Counter**>(luaL_checkudata(L, 1, kRawFields)); }
int RawIndex(lua_State* L) {
  Counter* c = RawFieldsSelf(L);
  if (std::strcmp(luaL_checkstring(L, 2), "value") != 0) return luaL_error(L, "unknown member");
  lua_pushnumber(L, c->value);
  return 1;
}
int RawNewIndex(lua_State* L) {
  Counter* c = RawFieldsSelf(L);
  if (std::strcmp(luaL_checkstring(L, 2), "value") != 0) return luaL_error(L, "unknown member");
  c->value = luaL_checknumber(L, 3);
  return 0;
}
std::uint8_t* RawBytes(lua_State* L) { return *static_cast<std::uint8_t**>(luaL_checkudata(L, 1, kRawBytes)); }
int RawByteGet(lua_State* L) {
  std::uint8_t* b = RawBytes(L);
  int i = luaL_checkint(L, 2);
  if (i < 0 || i >= kBytes) return luaL_error(L, "out of range");
  lua_pushinteger(L, b[i]);
  return 1;
}
int RawByteSet(lua_State* L) {
  std::uint8_t* b = RawBytes(L);
  int i = luaL_checkint(L, 2);
  int v = luaL_checkint(L, 3);
  if (i < 0 || i >= kBytes || v < 0 || v > 255) return luaL_error(L, "out of range");
  b[i] = static_cast<std::uint8_t>(v);
  return 0;
}

// The raw forms' set-up: a metatable with C functions for __index and __newindex,
// and a global userdata holding `pointer` under a metatable.
void RawMetatable(lua_State* L, const char* name, lua_CFunction index, lua_CFunction newIndex) {
  luaL_newmetatable(L, name);
  lua_pushcfunction(L, index);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, newIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pop(L, 1);
}
template <class T>
void RawGlobal(lua_State* L, const char* global, const char* metatable, T* pointer) {
  *static_cast<T**>(lua_newuserdata(L, sizeof(T*))) = pointer;
  luaL_getmetatable(L, metatable);
  lua_setmetatable(L, -2);
  lua_setglobal(L, global);
}

// ---- one state with both forms --------------------------------------------------

struct Fixture {
  script::ScriptState state;
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  Counter rawCounter;
  script::ByteArray bytes = script::ByteArray::Make(kBytes);
  std::uint8_t rawBytes[kBytes] = {};
  std::uint8_t ffiBytes[kBytes] = {};

  Fixture() {
    lua_State* L = state.L();
    script::ClassBuilder<>(L, "Bound").Static("Add", script::Fn<&AddStatic>);
    script::ClassBuilder<Counter>(L, "Counter")
        .Method("Add", script::Fn<&Counter::Add>)
        .Property("value", script::Getter<&Counter::value>, script::Setter<&Counter::value>);
    script::Push(L, counter);
    lua_setglobal(L, "obj");
    script::Push(L, bytes);
    lua_setglobal(L, "bytes");

    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setglobal(L, "Raw");
    luaL_newmetatable(L, kRawCounter);
    lua_newtable(L);
    lua_pushcfunction(L, RawMethodAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    RawGlobal(L, "raw", kRawCounter, &rawCounter);
    RawMetatable(L, kRawFields, RawIndex, RawNewIndex);
    RawGlobal(L, "rawf", kRawFields, &rawCounter);
    RawMetatable(L, kRawBytes, RawByteGet, RawByteSet);
    RawGlobal(L, "rawbytes", kRawBytes, rawBytes);
    lua_pushlightuserdata(L, ffiBytes);
    lua_setglobal(L, "ffiaddress");
  }

  // Compiles a loop running `body` n times (i counts from 1) and returning s.
  int Compile(const char* body) {
    lua_State* L = state.L();
    std::string code =
        std::string(
            "local n = ...; local s = 0; local ffi = require('ffi'); "
            "local p = ffi.cast('uint8_t*', ffiaddress); "
            "local obj, raw, rawf, bytes, rawbytes, Bound, Raw, fire = obj, raw, rawf, bytes, rawbytes, Bound, Raw, "
            "fire; "
            "for i = 1, n do ") +
        body + " end; return s";
    if (luaL_loadstring(L, code.c_str()) != 0) throw std::runtime_error(lua_tostring(L, -1));
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
};

Fixture& Shared() {
  static Fixture* f = new Fixture;
  return *f;
}

void Loop(benchmark::State& st, const char* body) {
  Fixture& f = Shared();
  lua_State* L = f.state.L();
  int fn = f.Compile(body);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_pushinteger(L, kPerIteration);
    lua_call(L, 1, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, fn);
  st.SetItemsProcessed(st.iterations() * kPerIteration);
}

// C++ calling a script function with one number, from outside any script frame.
int LoadAccumulator(lua_State* L) {
  luaL_loadstring(L, "local s = 0; return function(v) s = s + v end");
  lua_call(L, 0, 1);
  return lua_gettop(L);
}
void CallbackBound(benchmark::State& st) {
  lua_State* L = Shared().state.L();
  script::Function cb = script::Function::FromStack(L, LoadAccumulator(L));
  lua_pop(L, 1);
  for (auto _ : st)
    for (int i = 0; i < kPerIteration; ++i) benchmark::DoNotOptimize(cb(i));
  st.SetItemsProcessed(st.iterations() * kPerIteration);
}
// The raw error report: the message (with its traceback when a handler made one).
void RawReport(lua_State* L) {
  std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
  lua_pop(L, 1);
}
template <bool Handler>
void CallbackRaw(benchmark::State& st) {
  lua_State* L = Shared().state.L();
  // The handler the state keeps in its main thread's first slot.
  if (lua_tocfunction(L, script::kHandlerSlot) != script::TracebackMessage)
    throw std::runtime_error("no message handler in the first stack slot");
  LoadAccumulator(L);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st)
    for (int i = 0; i < kPerIteration; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushinteger(L, i);
      if constexpr (Handler) {
        if (lua_pcall(L, 1, 0, script::kHandlerSlot) != 0) RawReport(L);
      } else {
        benchmark::DoNotOptimize(lua_pcall(L, 1, 0, 0));
      }
    }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  st.SetItemsProcessed(st.iterations() * kPerIteration);
}

// A C function that calls a script function back (a binding firing an event), the
// held function against the raw registry reference and handler.
script::Function gHeld;
int gRawCallback = LUA_NOREF;
int gRawHandler = LUA_NOREF;
int FireHeld(lua_State* L) {
  gHeld(luaL_checknumber(L, 1));
  return 0;
}
int FireRaw(lua_State* L) {
  lua_Number v = luaL_checknumber(L, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, gRawHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, gRawCallback);
  lua_pushnumber(L, v);
  if (lua_pcall(L, 1, 0, -3) != 0) RawReport(L);
  lua_pop(L, 1);
  return 0;
}
void FrameCallback(benchmark::State& st, bool bound) {
  lua_State* L = Shared().state.L();
  int fn = LoadAccumulator(L);
  gHeld = script::Function::FromStack(L, fn);
  gRawCallback = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, script::TracebackMessage);
  gRawHandler = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, bound ? FireHeld : FireRaw);
  lua_setglobal(L, "fire");
  Loop(st, "fire(i)");
  luaL_unref(L, LUA_REGISTRYINDEX, gRawCallback);
  luaL_unref(L, LUA_REGISTRYINDEX, gRawHandler);
  gHeld = script::Function();
}

struct Kind {
  const char* name;
  const char* bound;
  const char* raw;
};
const Kind kKinds[] = {
    {"static call", "s = s + Bound.Add(i, 2)", "s = s + Raw.Add(i, 2)"},
    {"method call", "s = s + obj:Add(i, 2)", "s = s + raw:Add(i, 2)"},
    {"property get", "s = s + obj.value", "s = s + rawf.value"},
    {"property set", "obj.value = i", "rawf.value = i"},
    {"byte get", "s = s + bytes[i % 256]", "s = s + rawbytes[i % 256]"},
    {"byte set", "bytes[i % 256] = i % 200", "rawbytes[i % 256] = i % 200"},
    {"byte get vs FFI", "s = s + bytes[i % 256]", "s = s + p[i % 256]"},
    {"byte set vs FFI", "bytes[i % 256] = i % 200", "p[i % 256] = i % 200"},
};

// Collects each benchmark's time per access for the summary: the median of its runs
// (several with --benchmark_repetitions, interleaved with
// --benchmark_enable_random_interleaving on a busy machine).
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration)
        samples_[r.benchmark_name()].push_back(r.GetAdjustedRealTime() / kPerIteration);
    ConsoleReporter::ReportRuns(runs);
  }
  // The median time per access of the benchmark `name`, or nothing when it did not run.
  std::optional<double> NsPerItem(const std::string& name) const {
    auto it = samples_.find(name);
    if (it == samples_.end()) return std::nullopt;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Kind& k : kKinds) {
    benchmark::RegisterBenchmark((std::string(k.name) + "/bound").c_str(), Loop, k.bound);
    benchmark::RegisterBenchmark((std::string(k.name) + "/raw").c_str(), Loop, k.raw);
  }
  benchmark::RegisterBenchmark("callback/bound", CallbackBound);
  benchmark::RegisterBenchmark("callback/raw", CallbackRaw<true>);
  benchmark::RegisterBenchmark("callback, bare pcall/bound", CallbackBound);
  benchmark::RegisterBenchmark("callback, bare pcall/raw", CallbackRaw<false>);
  benchmark::RegisterBenchmark("callback in a frame/bound", FrameCallback, true);
  benchmark::RegisterBenchmark("callback in a frame/raw", FrameCallback, false);
  benchmark::Initialize(&argc, argv);
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  std::printf("\n%-22s %12s %12s %8s\n", "access", "bound ns", "raw ns", "ratio");
  auto row = [&](const std::string& name) {
    std::optional<double> b = summary.NsPerItem(name + "/bound"), r = summary.NsPerItem(name + "/raw");
    if (!b || !r) return;
    std::printf("%-22s %12.2f %12.2f %8.2f\n", name.c_str(), *b, *r, *b / *r);
  };
  for (const Kind& k : kKinds) row(k.name);
  for (const char* name : {"callback", "callback, bare pcall", "callback in a frame"}) row(name);
  benchmark::Shutdown();
  return 0;
}
