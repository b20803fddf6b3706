/*
 * Builds the script side of C++ classes and resolves member access, overloads and errors at run
 * time. A ClassDef creates a class's member tables, instance metatable and global class table,
 * keeps its working tables on the Lua stack while it lives, and fills them through its
 * registration methods. Member tables are flat copies of the base's, so a lookup never climbs the
 * class chain, and SetPart carries later additions down to derived classes. Bases must therefore
 * be defined before the classes derived from them. Closures and metatables hold raw pointers into
 * the state's Registry, whose entries must keep their addresses.
 */
#include "script/binding.h"

#include <stdexcept>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "script/binding_internal.h"

namespace script {
namespace {

// Indexes partRefs and own. The order must match the first four parameters of kInstanceAccess,
// because the constructor pushes the tables by counting from 0 to 3.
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

// Static getters take no argument and static setters find the value at 1. Static functions are raw
// fields of the class table, so Lua finds them without coming here.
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

// lua_tostring returns null for keys that are neither strings nor numbers, such as booleans; those
// show as "?".
const char* KeyText(lua_State* L, int idx) { return lua_tostring(L, idx) ? lua_tostring(L, idx) : "?"; }

// lua_error does not return and may skip C++ destructors. Lua has its own copy of the text by
// then, so err gives up its buffer first.
int Finish(lua_State* L, std::string& err) {
  lua_pushlstring(L, err.data(), err.size());
  err.clear();
  err.shrink_to_fit();
  return lua_error(L);
}

// Tests the kind of a value, not its exact class: Object accepts any box, so two rows that differ
// only in the class of an object both match.
bool Matches(lua_State* L, int idx, Arg a) {
  int t = lua_type(L, idx);
  switch (a) {
    case Arg::Any: return true;
    case Arg::Nil: return t == LUA_TNIL;
    case Arg::Bool: return t == LUA_TBOOLEAN;
    case Arg::Number: return t == LUA_TNUMBER;
    case Arg::String: return t == LUA_TSTRING;
    // Class tables are Lua tables too; leaving them out keeps Table rows apart from Class rows.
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

// Upvalue 1 points to the rows in the Registry and upvalue 2 holds "Class.name" for the error. The
// chosen function sees the same stack, with its arguments unchanged.
int OverloadTrampoline(lua_State* L) {
  auto* set = static_cast<const std::vector<Overload>*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = lua_gettop(L);
  // The first matching row wins, so registration order matters: a string fits both a String and a
  // Bytes row. The count must be equal, so a call with 1 argument never picks a row of 2, even if
  // the second may be nil.
  for (const Overload& o : *set) {
    if (static_cast<int>(o.args.size()) != n) continue;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = Matches(L, i + 1, o.args[i]);
    if (ok) return o.fn(L);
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

// The first argument is the class table, which would only be reported as "table", so the class
// name comes from the upvalue.
int StaticMiss(lua_State* L) {
  return luaL_error(L, "unknown static member '%s' of %s", KeyText(L, 2), lua_tostring(L, lua_upvalueindex(1)));
}

int StaticSetMiss(lua_State* L) {
  return luaL_error(L, "cannot set static member '%s' of %s", KeyText(L, 2), lua_tostring(L, lua_upvalueindex(1)));
}

// Lua owns and frees the userdata memory, so only the destructor is run here.
int BoxGc(lua_State* L) {
  if (Box* b = ToBox(L, 1)) b->~Box();
  return 0;
}

// An engine object is resolved through its handle on each call, so a destroyed one prints "null"
// instead of being dereferenced.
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
  // The chunk itself is stored and pushed, not yet run. Each class calls it with its own tables
  // and so gets its own pair of closures.
  if (ref == LUA_NOREF) {
    if (luaL_loadstring(L, code) != 0) throw std::logic_error(lua_tostring(L, -1));
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

}  // namespace

namespace detail {
namespace {
// Holds the message between the catch block and RaiseKeptError; one per thread.
thread_local std::string tKeptError;
}  // namespace

void KeepError(const std::exception& e) { tKeptError = e.what(); }

int RaiseKeptError(lua_State* L) {
  std::string err = std::move(tKeptError);
  tKeptError.clear();
  return Finish(L, err);
}
}  // namespace detail

namespace detail {

const ClassInfo* BaseClass(lua_State* L, const std::string& name, const void* tag, std::type_index type) {
  if (const ClassInfo* base = ClassOfTag(L, tag)) return base;
  throw std::logic_error("failed to define class '" + name + "': its base, the class of '" + CppTypeName(type) +
                         "', is not defined");
}

// The const can be cast away because the entries are created as mutable objects in the Registry's
// classes.
ClassInfo* Reopened(const ClassInfo* info, std::type_index type) {
  if (!info) throw std::logic_error("failed to extend the class of '" + CppTypeName(type) + "': it is not defined");
  return const_cast<ClassInfo*>(info);
}

// A duplicate name is refused before the Registry changes. The address of the new entry is kept in
// byName, in the class table's metatable and as the base of derived classes, so it must stay
// fixed.
ClassDef::ClassDef(lua_State* L, const std::string& name, const ClassInfo* base) : L_(L), top_(lua_gettop(L)) {
  Registry& r = RegistryOf(L);
  if (r.byName.count(name)) throw std::logic_error("failed to define class '" + name + "': it is already defined");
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
        // The stack holds new table, base table, key, value. Copying the key beneath the value
        // lets rawset consume one pair and leave a key for lua_next; the new table is then at -5.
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
  // Four part tables and two miss handlers make the 6 arguments. The two results are the reader
  // and, on top, the writer, which is why __newindex is set first.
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
  // This pointer is what ClassAt looks for to tell a class table from an ordinary one.
  lua_pushlightuserdata(L, info_);
  lua_setfield(L, -2, "__classinfo");
  // Unlike the member tables, the static getters and setters start empty, so a base's static
  // properties are not inherited.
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
  // The registry keeps its own reference, so Open still finds the class table if a script
  // reassigns the global.
  lua_pushvalue(L, -1);
  info_->classTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setglobal(L, name.c_str());
  Open();
}

ClassDef::ClassDef(lua_State* L, ClassInfo* info) : L_(L), info_(info), top_(lua_gettop(L)) { Open(); }

// Leaves four values on the stack and records absolute indices for three of them. Registration
// methods must leave the stack balanced above these.
void ClassDef::Open() {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, info_->classTableRef);
  staticTable_ = lua_gettop(L_);
  lua_getmetatable(L_, staticTable_);
  lua_getfield(L_, -1, "__getters");
  staticGetters_ = lua_gettop(L_);
  lua_getfield(L_, -2, "__setters");
  staticSetters_ = lua_gettop(L_);
}

// Drops the tables Open left. Definitions that overlap on one state must end in reverse order, or
// the indices of the other go stale.
ClassDef::~ClassDef() { lua_settop(L_, top_); }

// May be called for several C++ types; each call adds another type and tag leading to the same
// class.
void ClassDef::Associate(std::type_index type, const void* tag) {
  Registry& r = RegistryOf(L_);
  r.byType[type] = info_;
  r.byTag[tag] = info_;
  info_->tags.push_back(tag);
}

// Leaves the trampoline closure on the stack for the caller to store. The closure keeps the
// address of the stored rows, so overloadSets must not move its elements.
void ClassDef::PushOverloads(std::vector<Overload> rows, const char* name) {
  Registry& r = RegistryOf(L_);
  r.overloadSets.push_back(std::move(rows));
  lua_pushlightuserdata(L_, &r.overloadSets.back());
  lua_pushfstring(L_, "%s.%s", info_->name.c_str(), name);
  lua_pushcclosure(L_, OverloadTrampoline, 2);
}

// Takes the function on top of the stack, stores it for this class and those derived from it, and
// pops it. Derived classes hold copies, so a member added after they were defined has to be
// written into each.
void ClassDef::SetPart(int part, const char* name) {
  int fn = lua_gettop(L_);
  info_->own[part].insert(name);
  for (ClassInfo& c : RegistryOf(L_).classes) {
    if (!c.IsA(info_)) continue;
    bool shadowed = false;
    // Looks for a nearer definition between c and this class. With C derived from B and B from A,
    // adding "f" to A leaves C alone if B has its own "f". For this class itself the loop does not
    // run, so a redefinition replaces the old entry.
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

void ClassDef::Static(const char* name, lua_CFunction fn) {
  lua_pushstring(L_, name);
  lua_pushcfunction(L_, fn);
  // A raw write is needed because an ordinary assignment would go through __newindex and end in
  // StaticSetMiss.
  lua_rawset(L_, staticTable_);
}

void ClassDef::Static(const char* name, std::vector<Overload> rows) {
  lua_pushstring(L_, name);
  PushOverloads(std::move(rows), name);
  lua_rawset(L_, staticTable_);
}

// A null set makes the property read-only: assigning to it reaches StaticSetMiss. get must be
// given.
void ClassDef::StaticProperty(const char* name, lua_CFunction get, lua_CFunction set) {
  lua_pushcfunction(L_, get);
  lua_setfield(L_, staticGetters_, name);
  if (set) {
    lua_pushcfunction(L_, set);
    lua_setfield(L_, staticSetters_, name);
  }
}

void ClassDef::Method(const char* name, lua_CFunction fn) {
  lua_pushcfunction(L_, fn);
  SetPart(kMethods, name);
}

void ClassDef::Method(const char* name, std::vector<Overload> rows) {
  PushOverloads(std::move(rows), name);
  SetPart(kMethods, name);
}

// The two halves are stored and inherited separately, so a derived class that gives only a getter
// keeps the setter of its base.
void ClassDef::Property(const char* name, lua_CFunction get, lua_CFunction set) {
  if (get) {
    lua_pushcfunction(L_, get);
    SetPart(kGetters, name);
  }
  if (set) {
    lua_pushcfunction(L_, set);
    SetPart(kSetters, name);
  }
}

void ClassDef::Indexer(lua_CFunction get, lua_CFunction set) {
  lua_pushcfunction(L_, get);
  if (set)
    lua_pushcfunction(L_, set);
  else
    lua_pushnil(L_);
  IndexerFromStack();
}

// Expects the getter and, above it, the setter or nil. They are swapped because SetPart takes the
// top value. Without a setter the nil is dropped, and an inherited one stays in use.
void ClassDef::IndexerFromStack() {
  bool hasSet = !lua_isnil(L_, -1);
  lua_insert(L_, -2);
  SetPart(kIndexer, "get");
  if (hasSet)
    SetPart(kIndexer, "set");
  else
    lua_pop(L_, 1);
}

// These are the fallback after methods and properties, for keys of any type; number keys try the
// indexer first.
void ClassDef::OtherKeys(lua_CFunction get, lua_CFunction set) {
  lua_pushcfunction(L_, get);
  SetPart(kIndexer, "other");
  lua_pushcfunction(L_, set);
  SetPart(kIndexer, "setother");
}

// Changes the metatable of this class only, as derived classes have their own and do not copy it.
// Replacing "__gc" would stop BoxGc from destroying the box.
void ClassDef::Meta(const char* name, lua_CFunction fn) {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, info_->metatableRef);
  lua_pushcfunction(L_, fn);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
}

void ClassDef::Component(std::function<engine::Component*(lua_State* caller, engine::GameObject*)> add,
                         std::function<engine::Component*(engine::GameObject*)> get) {
  info_->addComponent = std::move(add);
  info_->getComponent = std::move(get);
}

}  // namespace detail

const ClassInfo* ClassAt(lua_State* L, int idx) {
  // lua_getmetatable pushes nothing when there is no metatable, so this return leaves the stack as
  // it was. A metatable without __classinfo yields nullptr below.
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return nullptr;
  lua_getfield(L, -1, "__classinfo");
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return c;
}

}  // namespace script
