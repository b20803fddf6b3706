#include "script/binding.h"

#include <stdexcept>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "script/binding_internal.h"

namespace script {
namespace {

enum Part { kMethods, kGetters, kSetters, kIndexer };

// Instance and static member lookup run as Lua functions, so the JIT compiles a
// method lookup to table loads and a property to one call of its getter.
constexpr const char* kInstanceAccess = R"(
local methods, getters, setters, indexer, miss, setmiss = ...
local type = type
-- Member names are strings, so a number key goes to the indexer first.
return function(obj, key)
  local m
  if type(key) == "number" then
    m = indexer.get
    if m ~= nil then return m(obj, key) end
  end
  m = methods[key]
  if m ~= nil then return m end
  m = getters[key]
  if m ~= nil then return m(obj) end
  m = indexer.other
  if m ~= nil then return m(obj, key) end
  return miss(obj, key)
end, function(obj, key, value)
  local s
  if type(key) == "number" then
    s = indexer.set
    if s ~= nil then return s(obj, key, value) end
  end
  s = setters[key]
  if s ~= nil then return s(obj, value) end
  s = indexer.setother
  if s ~= nil then return s(obj, key, value) end
  return setmiss(obj, key, value)
end
)";

constexpr const char* kStaticAccess = R"(
local getters, setters, miss, setmiss = ...
return function(t, key)
  local g = getters[key]
  if g ~= nil then return g() end
  return miss(t, key)
end, function(t, key, value)
  local s = setters[key]
  if s ~= nil then return s(value) end
  return setmiss(t, key, value)
end
)";

const char* TypeNameAt(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) return b->cls ? b->cls->name.c_str() : "object";
  return luaL_typename(L, idx);
}

const char* KeyText(lua_State* L, int idx) { return lua_tostring(L, idx) ? lua_tostring(L, idx) : "?"; }

int Finish(lua_State* L, std::string& err) {
  lua_pushlstring(L, err.data(), err.size());
  err.clear();
  err.shrink_to_fit();
  return lua_error(L);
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
    case Arg::FunctionOrNil: return t == LUA_TFUNCTION || t == LUA_TNIL;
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

int InstanceMiss(lua_State* L) { return luaL_error(L, "unknown member '%s' of %s", KeyText(L, 2), TypeNameAt(L, 1)); }

int InstanceSetMiss(lua_State* L) {
  return luaL_error(L, "cannot set member '%s' of %s (no such writable property)", KeyText(L, 2), TypeNameAt(L, 1));
}

int StaticMiss(lua_State* L) {
  return luaL_error(L, "unknown static member '%s' of %s", KeyText(L, 2), lua_tostring(L, lua_upvalueindex(1)));
}

int StaticSetMiss(lua_State* L) {
  return luaL_error(L, "cannot set static member '%s' of %s", KeyText(L, 2), lua_tostring(L, lua_upvalueindex(1)));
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

// Pushes the function that the access chunk `code` returns, compiled once per state.
void PushAccessFactory(lua_State* L, int& ref, const char* code) {
  if (ref == LUA_NOREF) {
    if (luaL_loadstring(L, code) != 0) throw std::logic_error(lua_tostring(L, -1));
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

}  // namespace

namespace detail {
namespace {
thread_local std::string tKeptError;
}  // namespace

void KeepError(const std::exception& e) { tKeptError = e.what(); }

int RaiseKeptError(lua_State* L) {
  std::string err = std::move(tKeptError);
  tKeptError.clear();
  return Finish(L, err);
}
}  // namespace detail

int CallSafely(lua_State* L, BoundFn fn) {
  try {
    return fn(L);
  } catch (const std::exception& e) {  // Lua's own errors are not std::exceptions and pass through
    detail::KeepError(e);
  }
  return detail::RaiseKeptError(L);
}

ClassBuilder::ClassBuilder(lua_State* L, const std::string& name, const char* baseName) : L_(L), top_(lua_gettop(L)) {
  Registry& r = RegistryOf(L);
  if (r.byName.count(name)) throw std::logic_error("failed to define class '" + name + "': it is already defined");
  const ClassInfo* base = nullptr;
  if (baseName && !(base = ClassNamed(L, baseName)))
    throw std::logic_error("failed to define class '" + name + "': its base '" + baseName + "' is not defined");
  r.classes.emplace_back();
  info_ = &r.classes.back();
  info_->name = name;
  info_->base = base;
  r.byName[name] = info_;

  // The member tables, starting as copies of the base's.
  for (int part = 0; part < 4; ++part) {
    lua_newtable(L);
    if (base) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, base->partRefs[part]);
      lua_pushnil(L);
      while (lua_next(L, -2)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
      }
      lua_pop(L, 1);
    }
    info_->partRefs[part] = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  // The instance metatable.
  lua_newtable(L);
  lua_pushstring(L, name.c_str());
  lua_setfield(L, -2, "__name");
  PushAccessFactory(L, r.factoryRef, kInstanceAccess);
  for (int part = 0; part < 4; ++part) lua_rawgeti(L, LUA_REGISTRYINDEX, info_->partRefs[part]);
  lua_pushcfunction(L, InstanceMiss);
  lua_pushcfunction(L, InstanceSetMiss);
  lua_call(L, 6, 2);
  lua_setfield(L, -3, "__newindex");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, BoxGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, BoxToString);
  lua_setfield(L, -2, "__tostring");
  info_->metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);

  // The global class table, with its static getters and setters in its metatable.
  lua_newtable(L);
  lua_newtable(L);  // metatable
  lua_pushlightuserdata(L, info_);
  lua_setfield(L, -2, "__classinfo");
  lua_newtable(L);
  lua_setfield(L, -2, "__getters");
  lua_newtable(L);
  lua_setfield(L, -2, "__setters");
  PushAccessFactory(L, r.staticFactoryRef, kStaticAccess);
  lua_getfield(L, -2, "__getters");
  lua_getfield(L, -3, "__setters");
  lua_pushstring(L, name.c_str());
  lua_pushcclosure(L, StaticMiss, 1);
  lua_pushstring(L, name.c_str());
  lua_pushcclosure(L, StaticSetMiss, 1);
  lua_call(L, 4, 2);
  lua_setfield(L, -3, "__newindex");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  info_->classTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setglobal(L, name.c_str());
  Open();
}

ClassBuilder::ClassBuilder(ExtendTag, lua_State* L, const std::string& name) : L_(L), top_(lua_gettop(L)) {
  ClassInfo* info = nullptr;
  Registry& r = RegistryOf(L);
  if (auto it = r.byName.find(name); it != r.byName.end()) info = it->second;
  if (!info) throw std::logic_error("failed to extend class '" + name + "': it is not defined");
  info_ = info;
  Open();
}

ClassBuilder ClassBuilder::Extend(lua_State* L, const std::string& name) { return ClassBuilder(ExtendTag{}, L, name); }

void ClassBuilder::Open() {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, info_->classTableRef);
  staticTable_ = lua_gettop(L_);
  lua_getmetatable(L_, staticTable_);
  lua_getfield(L_, -1, "__getters");
  staticGetters_ = lua_gettop(L_);
  lua_getfield(L_, -2, "__setters");
  staticSetters_ = lua_gettop(L_);
}

ClassBuilder::~ClassBuilder() { lua_settop(L_, top_); }

void ClassBuilder::Associate(std::type_index type, const void* tag, void (*raiser)()) {
  Registry& r = RegistryOf(L_);
  r.byType[type] = info_;
  r.byTag[tag] = info_;
  info_->tags.push_back(tag);
  info_->raisers.push_back(raiser);
}

void ClassBuilder::Require(const char* member, const Bound& fn) const {
  if (!fn.reaches || fn.reaches(info_)) return;
  throw std::logic_error("failed to bind '" + info_->name + "." + member + "': it reads its object as the C++ type '" +
                         CppTypeName(*fn.subject) + "', which is not associated with class '" + info_->name +
                         "' or a base (For<" + CppTypeName(*fn.subject) + ">() is missing)");
}

std::vector<Overload> Overloads(std::initializer_list<Bound> bounds) {
  std::vector<Overload> rows;
  for (const Bound& b : bounds) {
    if (b.argCount < 0) throw std::logic_error("failed to build overload rows: a function has no known signature");
    std::vector<Arg> args(b.args, b.args + b.argCount);
    rows.push_back({args, b.fn});
    if (!args.empty() && args.back() == Arg::FunctionOrNil) rows.push_back({{args.begin(), args.end() - 1}, b.fn});
  }
  return rows;
}

void ClassBuilder::PushFn(BoundFn fn) {
  lua_pushlightuserdata(L_, reinterpret_cast<void*>(fn));
  lua_pushcclosure(L_, Trampoline, 1);
}

void ClassBuilder::PushOverloads(std::vector<Overload> overloads, const char* name) {
  Registry& r = RegistryOf(L_);
  r.overloadSets.push_back(std::move(overloads));
  lua_pushlightuserdata(L_, &r.overloadSets.back());
  lua_pushfstring(L_, "%s.%s", info_->name.c_str(), name);
  lua_pushcclosure(L_, OverloadTrampoline, 2);
}

void ClassBuilder::SetPart(int part, const char* name) {
  int fn = lua_gettop(L_);
  info_->own[part].insert(name);
  for (ClassInfo& c : RegistryOf(L_).classes) {
    if (!c.IsA(info_)) continue;
    bool shadowed = false;
    for (const ClassInfo* k = &c; k != info_ && !shadowed; k = k->base) shadowed = k->own[part].count(name) > 0;
    if (shadowed) continue;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, c.partRefs[part]);
    lua_pushstring(L_, name);
    lua_pushvalue(L_, fn);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
  }
  lua_pop(L_, 1);
}

ClassBuilder& ClassBuilder::Static(const char* name, BoundFn fn) {
  lua_pushstring(L_, name);
  PushFn(fn);
  lua_rawset(L_, staticTable_);
  return *this;
}

ClassBuilder& ClassBuilder::Static(const char* name, Bound fn) {
  lua_pushstring(L_, name);
  lua_pushcfunction(L_, fn.fn);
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
  PushFn(get);
  lua_setfield(L_, staticGetters_, name);
  if (set) {
    PushFn(set);
    lua_setfield(L_, staticSetters_, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::StaticProperty(const char* name, Bound get, Bound set) {
  lua_pushcfunction(L_, get.fn);
  lua_setfield(L_, staticGetters_, name);
  if (set.fn) {
    lua_pushcfunction(L_, set.fn);
    lua_setfield(L_, staticSetters_, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::Constructor(BoundFn fn) { return Static("New", fn); }
ClassBuilder& ClassBuilder::Constructor(Bound fn) { return Static("New", fn); }
ClassBuilder& ClassBuilder::Constructor(std::vector<Overload> overloads) { return Static("New", std::move(overloads)); }

ClassBuilder& ClassBuilder::Method(const char* name, BoundFn fn) {
  PushFn(fn);
  SetPart(kMethods, name);
  return *this;
}

ClassBuilder& ClassBuilder::Method(const char* name, Bound fn) {
  Require(name, fn);
  lua_pushcfunction(L_, fn.fn);
  SetPart(kMethods, name);
  return *this;
}

ClassBuilder& ClassBuilder::Method(const char* name, std::vector<Overload> overloads) {
  PushOverloads(std::move(overloads), name);
  SetPart(kMethods, name);
  return *this;
}

ClassBuilder& ClassBuilder::Property(const char* name, BoundFn get, BoundFn set) {
  if (get) {
    PushFn(get);
    SetPart(kGetters, name);
  }
  if (set) {
    PushFn(set);
    SetPart(kSetters, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::Property(const char* name, Bound get, Bound set) {
  Require(name, get);
  Require(name, set);
  if (get.fn) {
    lua_pushcfunction(L_, get.fn);
    SetPart(kGetters, name);
  }
  if (set.fn) {
    lua_pushcfunction(L_, set.fn);
    SetPart(kSetters, name);
  }
  return *this;
}

ClassBuilder& ClassBuilder::Indexer(BoundFn get, BoundFn set) {
  PushFn(get);
  if (set)
    PushFn(set);
  else
    lua_pushnil(L_);
  return IndexerFromStack();
}

ClassBuilder& ClassBuilder::Property(const char* name, Bound get, BoundFn set) {
  Property(name, get);
  return Property(name, static_cast<BoundFn>(nullptr), set);
}

ClassBuilder& ClassBuilder::Indexer(Bound get, Bound set) {
  Require("[]", get);
  Require("[]", set);
  lua_pushcfunction(L_, get.fn);
  if (set.fn)
    lua_pushcfunction(L_, set.fn);
  else
    lua_pushnil(L_);
  return IndexerFromStack();
}

ClassBuilder& ClassBuilder::IndexerFromStack() {
  bool hasSet = !lua_isnil(L_, -1);
  lua_insert(L_, -2);
  SetPart(kIndexer, "get");
  if (hasSet)
    SetPart(kIndexer, "set");
  else
    lua_pop(L_, 1);
  return *this;
}

ClassBuilder& ClassBuilder::OtherKeys(BoundFn get, BoundFn set) {
  PushFn(get);
  SetPart(kIndexer, "other");
  PushFn(set);
  SetPart(kIndexer, "setother");
  return *this;
}

ClassBuilder& ClassBuilder::Meta(const char* name, BoundFn fn) {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, info_->metatableRef);
  PushFn(fn);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
  return *this;
}

ClassBuilder& ClassBuilder::Component(std::function<engine::Component*(lua_State* caller, engine::GameObject*)> add,
                                      std::function<engine::Component*(engine::GameObject*)> get) {
  info_->addComponent = std::move(add);
  info_->getComponent = std::move(get);
  return *this;
}

const ClassInfo* ClassAt(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return nullptr;
  lua_getfield(L, -1, "__classinfo");
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return c;
}

}  // namespace script
