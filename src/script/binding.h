// The script binding layer's registration API over the LuaJIT C API.
//
// Classes have static members (`Name.member`, `Name.fn(...)`), a constructor
// (`Name.New(...)`), instance methods (`obj:Fn(...)`) and read-write or read-only
// properties (`obj.field`). Engine objects are pushed by identity (the same object
// is the same userdata) and are seen as destroyed once they die; other C++ objects
// are shared with scripts through std::shared_ptr or borrowed when they live for the
// process.
//
// Bound functions are plain `int fn(lua_State*)` that may throw: the trampoline turns
// a C++ exception into a script error in the calling script with the exception's
// message (raised after the catch block has been left). Every bound function keeps
// the stack balanced as the Lua C API requires. Adaptors (script/adapt.h) make a
// `Bound` from a C++ function, method or field with checks taken from its signature.
//
// Classes belong to one script state: each state has its own registry, so two live
// states may hold different classes, and a class is defined once per state. A
// subsystem that adds members to a class another one defines says so with `Extend`.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/status.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace script {

using BoundFn = int (*)(lua_State*);

// Thrown by argument checks and bound functions for misuse from scripts.
class ScriptError : public engine::Error {
 public:
  using engine::Error::Error;
};

// Runs fn; a C++ exception it throws becomes a script error with its message, raised
// after the catch block has been left.
int CallSafely(lua_State* L, BoundFn fn);

// What an overload expects of one argument.
// FunctionOrNil: a function or nil (a callback that may be left out).
enum class Arg { Any, Nil, Bool, Number, String, Table, Function, FunctionOrNil, Object, Bytes, Class };

struct Overload {
  std::vector<Arg> args;  // exact count; Object args take any object
  BoundFn fn;
};

struct ClassInfo;

// A function ready to be called by Lua: it turns C++ exceptions into script errors
// itself (the adaptors make these). An adaptor also tells the C++ type it reads its
// object as (argument 1 of a method, property or indexer), so that registering it on
// a class whose objects never reach that type fails, and the kinds of its arguments,
// so that overload rows come from its signature.
struct Bound {
  lua_CFunction fn;
  // True when the objects of a class reach the C++ type the member reads its object
  // as; nullptr when it reads none.
  bool (*reaches)(const ClassInfo*) = nullptr;
  const std::type_info* subject = nullptr;  // that C++ type
  const Arg* args = nullptr;                // the kinds of its arguments, argCount of them
  int argCount = -1;                        // -1: not known (hand-written)
};

// The getter and setter of one property.
struct Accessors {
  Bound get;
  Bound set;
};

// Overload rows of adaptors, each row's argument kinds taken from its signature; a
// trailing callback parameter (FunctionOrNil) also gives a row without it. Throws
// std::logic_error for a Bound made by hand.
std::vector<Overload> Overloads(std::initializer_list<Bound> bounds);

// The script that adds a component (go:AddComponent): a component type that takes
// it in its constructor learns the state it was added from.
struct AddingScript {
  lua_State* L;  // the calling thread
};

// A class registered in one script state.
struct ClassInfo {
  std::string name;
  const ClassInfo* base = nullptr;
  std::vector<const void*> tags;    // the C++ types associated with the class (TypeTag)
  std::vector<void (*)()> raisers;  // for each associated type T, throws a null T* (derivation tests)
  int metatableRef = LUA_NOREF;     // instance metatable, in the state's registry
  int classTableRef = LUA_NOREF;    // the global class table
  // The member tables (methods, getters, setters, indexer) and the names this class
  // sets itself rather than inherits.
  int partRefs[4] = {LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF};
  std::set<std::string> own[4];
  // For component classes: adds the component to a scene object for the calling
  // script's state / finds it there.
  std::function<engine::Component*(lua_State* caller, engine::GameObject*)> addComponent;
  std::function<engine::Component*(engine::GameObject*)> getComponent;

  // True when this class is `other` or derives from it.
  bool IsA(const ClassInfo* other) const;
  // True when this class or a base is associated with the C++ type of `tag`.
  bool Holds(const void* tag) const;
};

// A process-wide identity of a C++ type that costs a pointer compare.
template <class T>
inline constexpr char kTypeTag = 0;
template <class T>
const void* TypeTag() {
  return &kTypeTag<std::remove_cv_t<T>>;
}

// Builds one class; registration is finished when the builder is destroyed.
class ClassBuilder {
 public:
  // Defines the class `name` in L's state as a global table; `base` names a class
  // defined before whose instance members are inherited (members added to the base
  // later are inherited too). Throws std::logic_error when the class is already
  // defined in this state or the base is not.
  ClassBuilder(lua_State* L, const std::string& name, const char* base = nullptr);
  // Reopens a class defined in L's state (by another subsystem) to add members.
  // Throws std::logic_error when the class is not defined.
  static ClassBuilder Extend(lua_State* L, const std::string& name);
  ~ClassBuilder();
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;

  // Associates the C++ type with this class, so Push/Check find it.
  template <class T>
  ClassBuilder& For() {
    Associate(typeid(T), TypeTag<T>(), [] { throw static_cast<T*>(nullptr); });
    return *this;
  }

  ClassBuilder& Static(const char* name, BoundFn fn);
  ClassBuilder& Static(const char* name, Bound fn);
  ClassBuilder& Static(const char* name, std::vector<Overload> overloads);
  ClassBuilder& StaticProperty(const char* name, BoundFn get, BoundFn set = nullptr);
  ClassBuilder& StaticProperty(const char* name, Bound get, Bound set = {nullptr});
  ClassBuilder& StaticProperty(const char* name, Accessors value) { return StaticProperty(name, value.get, value.set); }
  ClassBuilder& Constructor(BoundFn fn);
  ClassBuilder& Constructor(Bound fn);
  ClassBuilder& Constructor(std::vector<Overload> overloads);
  ClassBuilder& Method(const char* name, BoundFn fn);
  ClassBuilder& Method(const char* name, std::vector<Overload> overloads);
  // Method, Property and Indexer with adaptors throw std::logic_error naming the
  // C++ type and the member when no type associated with this class (or a base) is
  // the one the adaptor reads its object as (a forgotten For<T>()).
  ClassBuilder& Method(const char* name, Bound fn);
  // A property: get receives (obj), set receives (obj, value).
  ClassBuilder& Property(const char* name, BoundFn get, BoundFn set = nullptr);
  ClassBuilder& Property(const char* name, Bound get, Bound set = {nullptr});
  ClassBuilder& Property(const char* name, Bound get, BoundFn set);
  ClassBuilder& Property(const char* name, Accessors field) { return Property(name, field.get, field.set); }
  // Number indexing `obj[i]`: get receives (obj, i), set receives (obj, i, value).
  ClassBuilder& Indexer(BoundFn get, BoundFn set = nullptr);
  ClassBuilder& Indexer(Bound get, Bound set = {nullptr});
  // Number indexing by the Lua functions on top of the stack (get below set, set may
  // be nil); pops them.
  ClassBuilder& IndexerFromStack();
  // Keys that are no member and no number: get receives (obj, key), set receives
  // (obj, key, value).
  ClassBuilder& OtherKeys(BoundFn get, BoundFn set);
  // Sets a metamethod of instances ("__len", "__eq", ...).
  ClassBuilder& Meta(const char* name, BoundFn fn);
  // Makes `go:AddComponent(Name)` and `go:GetComponent(Name)` work for this class.
  ClassBuilder& Component(std::function<engine::Component*(lua_State* caller, engine::GameObject*)> add,
                          std::function<engine::Component*(engine::GameObject*)> get);

  ClassInfo* info() const { return info_; }

 private:
  struct ExtendTag {};
  ClassBuilder(ExtendTag, lua_State* L, const std::string& name);
  void Open();
  void Associate(std::type_index type, const void* tag, void (*raiser)());
  // Throws when `fn` reads its object as a C++ type this class does not reach.
  void Require(const char* member, const Bound& fn) const;
  void PushFn(BoundFn fn);
  void PushOverloads(std::vector<Overload> overloads, const char* name);
  // Sets part[name] to the function on top of the stack (popped) in this class and in
  // every class deriving from it that does not set the name itself.
  void SetPart(int part, const char* name);
  lua_State* L_;
  ClassInfo* info_;
  int top_, staticTable_, staticGetters_, staticSetters_;
};

// Looks up the class registered in L's state for a C++ type (nullptr when none).
const ClassInfo* ClassOf(lua_State* L, std::type_index type);
const ClassInfo* ClassOfTag(lua_State* L, const void* tag);
template <class T>
const ClassInfo* ClassOf(lua_State* L) {
  return ClassOfTag(L, TypeTag<T>());
}
// Looks up a class of L's state by its script name (nullptr when none).
const ClassInfo* ClassNamed(lua_State* L, std::string_view name);
// The C++ name of a type with its namespaces ("engine::Graphic").
std::string CppTypeName(std::type_index type);
// The name scripts know a C++ type by: its class's name in L's state, else the
// type's C++ name without namespaces ("Graphic").
std::string ScriptClassName(lua_State* L, std::type_index type);
// True the first time it is called for `module` in L's state: registration functions
// use it to run once per state, so a subsystem can register what it builds on first.
bool FirstRegistration(lua_State* L, std::string_view module);

// --- pushing values -------------------------------------------------------------

// Pushes an engine object by identity (nil for nullptr), typed as the class
// registered for its dynamic type or its nearest registered base.
void PushObject(lua_State* L, engine::Object* object);
// Pushes a shared C++ object of a registered class (nil for nullptr). The same
// pointer pushes the same userdata while scripts hold it.
void PushShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls);
template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> object) {
  PushShared(L, std::static_pointer_cast<void>(object), ClassOf<T>(L));
}
// Pushes an object that lives for the process (no ownership taken).
void PushBorrowed(lua_State* L, void* object, const ClassInfo* cls);
// Pushes a number as a script number.
inline void PushNumber(lua_State* L, double v) { lua_pushnumber(L, v); }
void PushString(lua_State* L, std::string_view s);

// --- checking arguments (throw ScriptError naming the argument on mismatch) -----

// Throws the ScriptError "bad argument #idx: expected <expected>, got <type>".
[[noreturn]] void BadArgument(lua_State* L, int idx, const char* expected);
inline double CheckNumber(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TNUMBER) BadArgument(L, idx, "number");
  return lua_tonumber(L, idx);
}
int CheckInt(lua_State* L, int idx);
std::int64_t CheckInt64(lua_State* L, int idx);
bool CheckBool(lua_State* L, int idx);
std::string CheckString(lua_State* L, int idx);
void CheckTable(lua_State* L, int idx);
void CheckFunction(lua_State* L, int idx);
// Returns the live engine object at idx (nil gives nullptr when allowNil). Throws
// when the object was destroyed, or when the value is no engine object (the error
// names the class of `expected`, or "engine object" for engine::Object).
engine::Object* CheckEngineObject(lua_State* L, int idx, bool allowNil = false,
                                  std::type_index expected = typeid(engine::Object));
// The same, and throws when the object is not a T.
template <class T>
T* CheckObject(lua_State* L, int idx, bool allowNil = false) {
  engine::Object* o = CheckEngineObject(L, idx, allowNil, typeid(T));
  if (!o) return nullptr;
  if (auto* t = dynamic_cast<T*>(o)) return t;
  throw ScriptError("bad argument #" + std::to_string(idx) + ": expected " + ScriptClassName(L, typeid(T)) + ", got " +
                    o->TypeName());
}
// Returns the shared or borrowed object at idx whose class (or a base) is associated
// with the C++ type of `tag`; throws naming `expected` otherwise.
void* CheckPointer(lua_State* L, int idx, const void* tag, std::type_index expected);
template <class T>
T* CheckShared(lua_State* L, int idx) {
  return static_cast<T*>(CheckPointer(L, idx, TypeTag<T>(), typeid(T)));
}
// Returns the shared_ptr of a shared object of class T at idx.
std::shared_ptr<void> CheckSharedPtr(lua_State* L, int idx, const void* tag, std::type_index expected);
template <class T>
std::shared_ptr<T> CheckSharedPtrOf(lua_State* L, int idx) {
  return std::static_pointer_cast<T>(CheckSharedPtr(L, idx, TypeTag<T>(), typeid(T)));
}
// Returns the class whose class table is at idx (for AddComponent(Class) and types).
const ClassInfo* CheckClass(lua_State* L, int idx);

// True for nil and for a destroyed engine object.
bool IsNull(lua_State* L, int idx);

// Registers the base classes ("Object", "Component") and the global IsNull.
void RegisterCore(lua_State* L);

}  // namespace script
