#include "script/binding.h"

#include <cxxabi.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <unordered_map>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "script/binding_internal.h"

namespace script {
namespace {

struct Registry {
  std::deque<ClassInfo> classes;
  std::unordered_map<std::type_index, ClassInfo*> byType;
  std::map<std::string, ClassInfo*> byName;
  std::deque<std::vector<Overload>> overloadSets;
};

Registry& Classes() {
  static Registry* r = new Registry;
  return *r;
}

const char* kEngineCache = "conch.engineObjects";
const char* kSharedCache = "conch.sharedObjects";

const char* TypeNameAt(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) return b->cls ? b->cls->name.c_str() : "object";
  return luaL_typename(L, idx);
}

[[noreturn]] void BadArg(lua_State* L, int idx, const char* expected) {
  throw ScriptError("bad argument #" + std::to_string(idx) + ": expected " + expected + ", got " +
                    TypeNameAt(L, idx));
}

int Finish(lua_State* L, std::string& err) {
  lua_pushlstring(L, err.data(), err.size());
  err.clear();
  err.shrink_to_fit();
  return lua_error(L);
}

// The message of the exception being turned into a script error; kept outside the
// fast path so a call that does not throw touches no string.
thread_local std::string tPendingError;

[[gnu::noinline]] int RaisePending(lua_State* L) {
  std::string err = std::move(tPendingError);
  tPendingError.clear();
  return Finish(L, err);
}

int CallSafely(lua_State* L, BoundFn fn) {
  try {
    return fn(L);
  } catch (const std::exception& e) {  // Lua's own errors are not std::exceptions and pass through
    tPendingError = e.what();
  }
  return RaisePending(L);
}

int Trampoline(lua_State* L) {
  return CallSafely(L, reinterpret_cast<BoundFn>(lua_touserdata(L, lua_upvalueindex(1))));
}

bool Matches(lua_State* L, int idx, Arg a) {
  int t = lua_type(L, idx);
  switch (a) {
    case Arg::Any: return true;
    case Arg::Nil: return t == LUA_TNIL;
    case Arg::Bool: return t == LUA_TBOOLEAN;
    case Arg::Number: return t == LUA_TNUMBER;
    case Arg::String: return t == LUA_TSTRING;
    case Arg::Table: return t == LUA_TTABLE && !ClassAt(L, idx);
    case Arg::Function: return t == LUA_TFUNCTION;
    case Arg::Object: return ToBox(L, idx) != nullptr;
    case Arg::Bytes: {
      if (t == LUA_TSTRING) return true;
      Box* b = ToBox(L, idx);
      return b && b->cls && b->cls->name == "ByteArray";
    }
    case Arg::Class: return ClassAt(L, idx) != nullptr;
  }
  return false;
}

const char* ArgName(Arg a) {
  switch (a) {
    case Arg::Any: return "any";
    case Arg::Nil: return "nil";
    case Arg::Bool: return "boolean";
    case Arg::Number: return "number";
    case Arg::String: return "string";
    case Arg::Table: return "table";
    case Arg::Function: return "function";
    case Arg::Object: return "object";
    case Arg::Bytes: return "bytes";
    case Arg::Class: return "class";
  }
  return "?";
}

int OverloadTrampoline(lua_State* L) {
  auto* set = static_cast<const std::vector<Overload>*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = lua_gettop(L);
  for (const Overload& o : *set) {
    if (static_cast<int>(o.args.size()) != n) continue;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = Matches(L, i + 1, o.args[i]);
    if (ok) return CallSafely(L, o.fn);
  }
  std::string got;
  for (int i = 1; i <= n; ++i) got += std::string(i > 1 ? ", " : "") + TypeNameAt(L, i);
  std::string err = std::string("no overload of '") + lua_tostring(L, lua_upvalueindex(2)) + "' takes (" + got + ")";
  return Finish(L, err);
}

// __index of instances: methods, then property getters, then the number indexer.
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  lua_pop(L, 1);
  if (lua_type(L, 2) == LUA_TNUMBER) {
    lua_pushlightuserdata(L, IndexerKey());
    lua_gettable(L, lua_upvalueindex(2));
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_call(L, 2, 1);
      return 1;
    }
    lua_pop(L, 1);
  }
  return luaL_error(L, "unknown member '%s' of %s", lua_tostring(L, 2) ? lua_tostring(L, 2) : "?",
                    TypeNameAt(L, 1));
}

int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  lua_pop(L, 1);
  if (lua_type(L, 2) == LUA_TNUMBER) {
    lua_pushlightuserdata(L, IndexerKey());
    lua_gettable(L, lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_call(L, 3, 0);
      return 0;
    }
    lua_pop(L, 1);
  }
  return luaL_error(L, "cannot set member '%s' of %s (no such writable property)",
                    lua_tostring(L, 2) ? lua_tostring(L, 2) : "?", TypeNameAt(L, 1));
}

int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (void* fn = lua_touserdata(L, -1)) {  // the getter runs in this call, with no arguments
    lua_settop(L, 0);
    return CallSafely(L, reinterpret_cast<BoundFn>(fn));
  }
  return luaL_error(L, "unknown static member '%s' of %s", lua_tostring(L, 2) ? lua_tostring(L, 2) : "?",
                    lua_tostring(L, lua_upvalueindex(2)));
}

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  return luaL_error(L, "cannot set static member '%s' of %s", lua_tostring(L, 2) ? lua_tostring(L, 2) : "?",
                    lua_tostring(L, lua_upvalueindex(2)));
}

int BoxGc(lua_State* L) {
  if (Box* b = ToBox(L, 1)) b->~Box();
  return 0;
}

int BoxToString(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (b && b->engineObject) {
    engine::Object* o = engine::Resolve(b->handle);
    if (!o) {
      lua_pushstring(L, "null");
      return 1;
    }
    lua_pushfstring(L, "%s (%s)", o->name().c_str(), o->TypeName());
    return 1;
  }
  lua_pushfstring(L, "%s: %p", b && b->cls ? b->cls->name.c_str() : "object", b ? b->ptr : nullptr);
  return 1;
}

// Creates a table in the registry field `name` unless present, pushes nothing.
void EnsureWeakTable(lua_State* L, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, name);
  if (lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Pushes the cached userdata for key from cache table `name`, or creates one with
// `make` and caches it.
template <class Make>
void PushCached(lua_State* L, const char* name, void* key, const ClassInfo* cls, Make make) {
  EnsureWeakTable(L, name);
  lua_getfield(L, LUA_REGISTRYINDEX, name);
  lua_pushlightuserdata(L, key);
  lua_rawget(L, -2);
  if (Box* b = ToBox(L, -1); b && b->cls == cls) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  void* mem = lua_newuserdata(L, sizeof(Box));
  make(new (mem) Box);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

const ClassInfo* ClassForObject(engine::Object* o) {
  if (const ClassInfo* c = ClassOf(typeid(*o))) return c;
  if (const ClassInfo* c = ClassNamed(o->TypeName())) return c;
  if (dynamic_cast<engine::Component*>(o)) return ClassNamed("Component");
  return ClassNamed("Object");
}

}  // namespace

void* IndexerKey() {
  static char key;
  return &key;
}

Box* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  lua_getfield(L, -1, "__conchbox");
  bool isBox = lua_toboolean(L, -1);
  lua_pop(L, 2);
  return isBox ? static_cast<Box*>(lua_touserdata(L, idx)) : nullptr;
}

const ClassInfo* ClassAt(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return nullptr;
  lua_getfield(L, -1, "__classinfo");
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return c;
}

bool ClassInfo::IsA(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == other) return true;
  return false;
}

ClassBuilder::ClassBuilder(lua_State* L, const std::string& name, const ClassInfo* base) : L_(L) {
  Registry& r = Classes();
  auto it = r.byName.find(name);
  if (it == r.byName.end()) {
    r.classes.emplace_back();
    info_ = &r.classes.back();
    info_->name = name;
    r.byName[name] = info_;
  } else {
    info_ = it->second;
  }
  if (base) info_->base = base;
  base = info_->base;

  // The global class table, with its static getters and setters in its metatable.
  lua_getglobal(L, name.c_str());
  bool fresh = !lua_istable(L, -1) || !ClassAt(L, -1) || ClassAt(L, -1) != info_;
  if (fresh) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name.c_str());
    lua_newtable(L);  // metatable
    lua_pushlightuserdata(L, info_);
    lua_setfield(L, -2, "__classinfo");
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__getters");
    lua_pushstring(L, name.c_str());
    lua_pushcclosure(L, StaticIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__setters");
    lua_pushstring(L, name.c_str());
    lua_pushcclosure(L, StaticNewIndex, 2);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
  }
  staticTable_ = lua_gettop(L);
  lua_pushvalue(L, staticTable_);
  info_->classTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getmetatable(L, staticTable_);
  lua_getfield(L, -1, "__getters");
  staticGetters_ = lua_gettop(L);
  lua_getfield(L, -2, "__setters");
  staticSetters_ = lua_gettop(L);

  // The instance metatable with its method, getter and setter tables.
  if (fresh || info_->metatableRef == LUA_NOREF) {
    lua_newtable(L);  // metatable
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "__conchbox");
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__name");
    const char* parts[] = {"__methods", "__getters", "__setters"};
    for (const char* part : parts) {
      lua_newtable(L);
      if (base) {  // inherit through the base's table of the same kind
        lua_newtable(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, base->metatableRef);
        lua_getfield(L, -1, part);
        lua_remove(L, -2);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
      }
      lua_setfield(L, -2, part);
    }
    lua_getfield(L, -1, "__methods");
    lua_getfield(L, -2, "__getters");
    lua_pushcclosure(L, InstanceIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_getfield(L, -1, "__setters");
    lua_pushcclosure(L, InstanceNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, -2, "__tostring");
    info_->metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, info_->metatableRef);
  int mt = lua_gettop(L);
  lua_getfield(L, mt, "__methods");
  methods_ = lua_gettop(L);
  lua_getfield(L, mt, "__getters");
  getters_ = lua_gettop(L);
  lua_getfield(L, mt, "__setters");
  setters_ = lua_gettop(L);
}

ClassBuilder::~ClassBuilder() { lua_settop(L_, staticTable_ - 1); }

void ClassBuilder::Associate(std::type_index type) { Classes().byType[type] = info_; }

void ClassBuilder::PushFn(BoundFn fn) {
  lua_pushlightuserdata(L_, reinterpret_cast<void*>(fn));
  lua_pushcclosure(L_, Trampoline, 1);
}

void ClassBuilder::PushOverloads(std::vector<Overload> overloads, const char* name) {
  Registry& r = Classes();
  r.overloadSets.push_back(std::move(overloads));
  lua_pushlightuserdata(L_, &r.overloadSets.back());
  lua_pushfstring(L_, "%s.%s", info_->name.c_str(), name);
  lua_pushcclosure(L_, OverloadTrampoline, 2);
}

ClassBuilder& ClassBuilder::Static(const char* name, BoundFn fn) {
  lua_pushstring(L_, name);
  PushFn(fn);
  lua_rawset(L_, staticTable_);
  return *this;
}

ClassBuilder& ClassBuilder::Static(const char* name, std::vector<Overload> overloads) {
  lua_pushstring(L_, name);
  PushOverloads(std::move(overloads), name);
  lua_rawset(L_, staticTable_);
  return *this;
}

ClassBuilder& ClassBuilder::StaticProperty(const char* name, BoundFn get, BoundFn set) {
  lua_pushlightuserdata(L_, reinterpret_cast<void*>(get));
  lua_setfield(L_, staticGetters_, name);
  if (set) {
    PushFn(set);
    lua_setfield(L_, staticSetters_, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::Constructor(BoundFn fn) { return Static("New", fn); }
ClassBuilder& ClassBuilder::Constructor(std::vector<Overload> overloads) { return Static("New", std::move(overloads)); }

ClassBuilder& ClassBuilder::Method(const char* name, BoundFn fn) {
  PushFn(fn);
  lua_setfield(L_, methods_, name);
  return *this;
}

ClassBuilder& ClassBuilder::Method(const char* name, std::vector<Overload> overloads) {
  PushOverloads(std::move(overloads), name);
  lua_setfield(L_, methods_, name);
  return *this;
}

ClassBuilder& ClassBuilder::Property(const char* name, BoundFn get, BoundFn set) {
  if (get) {
    PushFn(get);
    lua_setfield(L_, getters_, name);
  }
  if (set) {
    PushFn(set);
    lua_setfield(L_, setters_, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::Indexer(BoundFn get, BoundFn set) {
  lua_pushlightuserdata(L_, IndexerKey());
  PushFn(get);
  lua_rawset(L_, getters_);
  if (set) {
    lua_pushlightuserdata(L_, IndexerKey());
    PushFn(set);
    lua_rawset(L_, setters_);
  }
  return *this;
}

ClassBuilder& ClassBuilder::Meta(const char* name, BoundFn fn) {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, info_->metatableRef);
  PushFn(fn);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
  return *this;
}

ClassBuilder& ClassBuilder::Component(std::function<engine::Component*(engine::GameObject*)> add,
                                      std::function<engine::Component*(engine::GameObject*)> get) {
  info_->addComponent = std::move(add);
  info_->getComponent = std::move(get);
  return *this;
}

const ClassInfo* ClassOf(std::type_index type) {
  auto& m = Classes().byType;
  auto it = m.find(type);
  return it == m.end() ? nullptr : it->second;
}

const ClassInfo* ClassNamed(const std::string& name) {
  auto& m = Classes().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

std::string ScriptClassName(std::type_index type) {
  if (const ClassInfo* c = ClassOf(type)) return c->name;
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  std::size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

void PushObject(lua_State* L, engine::Object* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const ClassInfo* cls = ClassForObject(object);
  engine::ObjectHandle h = object->handle();
  void* key = reinterpret_cast<void*>((static_cast<std::uintptr_t>(h.index) << 32) | h.generation);
  PushCached(L, kEngineCache, key, cls, [&](Box* b) {
    b->cls = cls;
    b->engineObject = true;
    b->handle = h;
  });
}

void PushShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls) {
  void* key = object.get();
  PushSharedKeyed(L, std::move(object), cls, key);
}

void PushSharedKeyed(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls, void* key) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  if (!cls) throw ScriptError("failed to push object: its class is not registered");
  PushCached(L, kSharedCache, key, cls, [&](Box* b) {
    b->cls = cls;
    b->ptr = object.get();
    b->owner = std::move(object);
  });
}

void PushBorrowed(lua_State* L, void* object, const ClassInfo* cls) {
  if (!object || !cls) {
    lua_pushnil(L);
    return;
  }
  PushCached(L, kSharedCache, object, cls, [&](Box* b) {
    b->cls = cls;
    b->ptr = object;
  });
}

void PushString(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }

double CheckNumber(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TNUMBER) BadArg(L, idx, "number");
  return lua_tonumber(L, idx);
}

int CheckInt(lua_State* L, int idx) {
  double v = CheckNumber(L, idx);
  if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != static_cast<double>(static_cast<int>(v)))
    BadArg(L, idx, "32-bit integer");
  return static_cast<int>(v);
}

std::int64_t CheckInt64(lua_State* L, int idx) {
  double v = CheckNumber(L, idx);
  if (!(v >= -9007199254740992.0 && v <= 9007199254740992.0) || v != static_cast<double>(static_cast<std::int64_t>(v)))
    BadArg(L, idx, "integer");
  return static_cast<std::int64_t>(v);
}

bool CheckBool(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TBOOLEAN) BadArg(L, idx, "boolean");
  return lua_toboolean(L, idx) != 0;
}

std::string CheckString(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TSTRING) BadArg(L, idx, "string");
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  return std::string(s, n);
}

void CheckTable(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) BadArg(L, idx, "table");
}

void CheckFunction(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TFUNCTION) BadArg(L, idx, "function");
}

engine::Object* CheckEngineObject(lua_State* L, int idx, bool allowNil) {
  if (allowNil && lua_isnoneornil(L, idx)) return nullptr;
  Box* b = ToBox(L, idx);
  if (!b || !b->engineObject) BadArg(L, idx, "engine object");
  engine::Object* o = engine::Resolve(b->handle);
  if (!o)
    throw ScriptError("bad argument #" + std::to_string(idx) + ": the " + b->cls->name +
                      " was destroyed");
  return o;
}

void* CheckPointer(lua_State* L, int idx, const ClassInfo* cls) {
  Box* b = ToBox(L, idx);
  if (!b || b->engineObject || !cls || !b->cls->IsA(cls)) BadArg(L, idx, cls ? cls->name.c_str() : "object");
  return b->ptr;
}

std::shared_ptr<void> CheckSharedPtr(lua_State* L, int idx, const ClassInfo* cls) {
  Box* b = ToBox(L, idx);
  if (!b || b->engineObject || !cls || !b->cls->IsA(cls) || !b->owner)
    BadArg(L, idx, cls ? cls->name.c_str() : "object");
  return b->owner;
}

const ClassInfo* CheckClass(lua_State* L, int idx) {
  const ClassInfo* c = ClassAt(L, idx);
  if (!c) BadArg(L, idx, "class");
  return c;
}

bool IsNull(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return true;
  Box* b = ToBox(L, idx);
  return b && b->engineObject && engine::Resolve(b->handle) == nullptr;
}

namespace {
int LuaIsNull(lua_State* L) {
  lua_pushboolean(L, IsNull(L, 1));
  return 1;
}
}  // namespace

void RegisterCore(lua_State* L) {
  { ClassBuilder object(L, "Object"); }
  ClassBuilder component(L, "Component", ClassNamed("Object"));
  lua_pushcfunction(L, LuaIsNull);
  lua_setglobal(L, "IsNull");
}

}  // namespace script
