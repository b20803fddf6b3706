// The script binding layer's registration API over the LuaJIT C API.
//
// Classes have static members (`Name.member`, `Name.fn(...)`), a constructor
// (`Name.New(...)`), instance methods (`obj:Fn(...)`) and read-write or read-only
// properties (`obj.field`). Engine objects are pushed by identity (the same object
// is the same userdata) and are seen as destroyed once they die; other C++ objects
// are shared with scripts through std::shared_ptr or borrowed when they live for the
// process.
//
// Members are `Bound` functions, made by the adaptors of script/adapt.h from a C++
// function, method or field (with checks taken from its signature) or from a function
// of the Lua C API's form; a C++ exception they throw becomes a script error in the
// calling script with the exception's message (raised after the catch block has been
// left). Every bound function keeps the stack balanced as the Lua C API requires. A
// `ClassBuilder<T>` knows the C++ type of its objects, so a member that reads its
// object as a type those objects do not reach does not compile.
//
// Classes belong to one script state: each state has its own registry, so two live
// states may hold different classes, and a class is defined once per state. A
// subsystem that adds members to a class another one defines says so with `Extend`.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/status.h"

namespace script {

// Thrown by argument checks and bound functions for misuse from scripts.
class ScriptError : public engine::Error {
 public:
  using engine::Error::Error;
};

// What an overload expects of one argument.
// FunctionOrNil: a function or nil (a callback that may be left out).
enum class Arg { Any, Nil, Bool, Number, String, Table, Function, FunctionOrNil, Object, Bytes, Class };

struct Overload {
  std::vector<Arg> args;  // exact count; Object args take any object
  lua_CFunction fn;
};

// A function ready to be called by Lua: it turns C++ exceptions into script errors
// itself (the adaptors of script/adapt.h make these). S is the C++ type it reads its
// object as (argument 1 of a method, property or indexer), void when it reads none:
// a builder takes it as a member only of a class whose objects reach S.
template <class S>
struct Bound {
  using Subject = S;
  lua_CFunction fn;
};

// The getter and setter of one property.
template <class G, class S>
struct Accessors {
  Bound<G> get;
  Bound<S> set;
};
// Spelt out for compilers without deduction for aggregates (clang before 17).
template <class G, class S>
Accessors(Bound<G>, Bound<S>) -> Accessors<G, S>;

// Overload rows chosen by argument count and kinds (script/adapt.h builds them from
// signatures); S... are the types the functions read their object as.
template <class... S>
struct OverloadSet {
  std::vector<Overload> rows;
};

// What scripts may do with a component class through a scene object.
enum class ComponentAccess { AddAndGet, GetOnly };

// The script that adds a component (go:AddComponent): a component type that takes
// it in its constructor learns the state it was added from.
struct AddingScript {
  lua_State* L;  // the calling thread
};

// A class registered in one script state.
struct ClassInfo {
  std::string name;
  const ClassInfo* base = nullptr;
  std::vector<const void*> tags;  // the C++ types associated with the class (TypeTag)
  int metatableRef = LUA_NOREF;   // instance metatable, in the state's registry
  int classTableRef = LUA_NOREF;  // the global class table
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

// Looks up the class registered in L's state for a C++ type (nullptr when none).
const ClassInfo* ClassOfTag(lua_State* L, const void* tag);
template <class T>
const ClassInfo* ClassOf(lua_State* L) {
  return ClassOfTag(L, TypeTag<T>());
}

// True when the objects of a class whose C++ type is T, derived in scripts from the
// class of B, reach S, the type a member reads its object as: an engine type by C++
// derivation (as engine objects are checked by dynamic_cast), another type when it is
// T or B (as shared objects are checked by the types associated with their class).
template <class S, class T, class B>
concept Reaches = std::is_void_v<S> ||
    (std::is_base_of_v<engine::Object, S> ? std::is_base_of_v<S, T> || std::is_base_of_v<S, B>
                                          : std::is_same_v<S, T> || std::is_same_v<S, B>);

namespace detail {

// The untyped work of a ClassBuilder on the Lua C API.
class ClassDef {
 public:
  // Defines the class `name` deriving from `base` (nullptr: none); throws
  // std::logic_error when it is already defined.
  ClassDef(lua_State* L, const std::string& name, const ClassInfo* base);
  // Reopens a defined class.
  ClassDef(lua_State* L, ClassInfo* info);
  ~ClassDef();
  ClassDef(const ClassDef&) = delete;
  ClassDef& operator=(const ClassDef&) = delete;

  void Associate(std::type_index type, const void* tag);
  void Static(const char* name, lua_CFunction fn);
  void Static(const char* name, std::vector<Overload> rows);
  void StaticProperty(const char* name, lua_CFunction get, lua_CFunction set);
  void Method(const char* name, lua_CFunction fn);
  void Method(const char* name, std::vector<Overload> rows);
  void Property(const char* name, lua_CFunction get, lua_CFunction set);
  void Indexer(lua_CFunction get, lua_CFunction set);
  void IndexerFromStack();
  void OtherKeys(lua_CFunction get, lua_CFunction set);
  void Meta(const char* name, lua_CFunction fn);
  void Component(std::function<engine::Component*(lua_State* caller, engine::GameObject*)> add,
                 std::function<engine::Component*(engine::GameObject*)> get);
  lua_State* L() const { return L_; }
  ClassInfo* info() const { return info_; }

 private:
  void Open();
  void PushOverloads(std::vector<Overload> rows, const char* name);
  // Sets part[name] to the function on top of the stack (popped) in this class and in
  // every class deriving from it that does not set the name itself.
  void SetPart(int part, const char* name);
  lua_State* L_;
  ClassInfo* info_;
  int top_, staticTable_, staticGetters_, staticSetters_;
};

// The class of B in L's state, for a class deriving from it (nullptr for void);
// throws std::logic_error naming `name` when B has none.
const ClassInfo* BaseClass(lua_State* L, const std::string& name, const void* tag, std::type_index type);
// The class `info` to reopen; throws std::logic_error naming `type` when it is nullptr.
ClassInfo* Reopened(const ClassInfo* info, std::type_index type);

}  // namespace detail

// Builds one class whose objects are C++ objects of type T (void: a class of static
// members alone, or one whose objects are its base's); registration is finished when
// the builder is destroyed. B, when given, is a C++ base of T whose class this one
// derives from in scripts: its instance members are inherited (members added to it
// later too).
//
// Methods, properties, indexers and metamethods take only functions that read their
// object as a type that objects of this class reach (see Reaches): binding a member
// of another type does not compile.
template <class T = void, class B = void>
class ClassBuilder {
  static_assert(std::is_void_v<T> || std::is_void_v<B> || std::is_base_of_v<B, T>,
                "a class derives in scripts only from the class of a C++ base of its type");

 public:
  // Defines the class `name` in L's state as a global table and associates T with
  // it, so that Push and Check find it. Throws std::logic_error when the class is
  // already defined in this state or B has no class in it.
  ClassBuilder(lua_State* L, const std::string& name) : def_(L, name, Base(L, name)) {
    if constexpr (!std::is_void_v<T>) def_.Associate(typeid(T), TypeTag<T>());
  }
  // Reopens the class of C (T's own by default), defined in L's state by another
  // subsystem, to add members; associates T with it. Throws std::logic_error when C
  // has no class.
  template <class C = T>
  static ClassBuilder Extend(lua_State* L) {
    static_assert(std::is_base_of_v<C, T>, "a class is extended by a type its objects are");
    return ClassBuilder(L, ClassOf<C>(L), typeid(C));
  }

  template <class S>
  ClassBuilder& Static(const char* name, Bound<S> fn) {
    def_.Static(name, fn.fn);
    return *this;
  }
  template <class... S>
  ClassBuilder& Static(const char* name, OverloadSet<S...> set) {
    def_.Static(name, std::move(set.rows));
    return *this;
  }
  template <class G>
  ClassBuilder& StaticProperty(const char* name, Bound<G> get) {
    def_.StaticProperty(name, get.fn, nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(const char* name, Bound<G> get, Bound<S> set) {
    def_.StaticProperty(name, get.fn, set.fn);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(const char* name, Accessors<G, S> value) {
    return StaticProperty(name, value.get, value.set);
  }
  // `Name.New(...)`.
  template <class S>
  ClassBuilder& Constructor(Bound<S> fn) {
    return Static("New", fn);
  }
  template <class... S>
  ClassBuilder& Constructor(OverloadSet<S...> set) {
    return Static("New", std::move(set));
  }
  template <class S>
  requires Reaches<S, T, B> ClassBuilder& Method(const char* name, Bound<S> fn) {
    def_.Method(name, fn.fn);
    return *this;
  }
  template <class... S>
  requires(Reaches<S, T, B>&&...) ClassBuilder& Method(const char* name, OverloadSet<S...> set) {
    def_.Method(name, std::move(set.rows));
    return *this;
  }
  // A property: get receives (obj), set receives (obj, value).
  template <class G>
  requires Reaches<G, T, B> ClassBuilder& Property(const char* name, Bound<G> get) {
    def_.Property(name, get.fn, nullptr);
    return *this;
  }
  template <class G, class S>
  requires Reaches<G, T, B> && Reaches<S, T, B> ClassBuilder& Property(const char* name, Bound<G> get, Bound<S> set) {
    def_.Property(name, get.fn, set.fn);
    return *this;
  }
  template <class G, class S>
  requires Reaches<G, T, B> && Reaches<S, T, B> ClassBuilder& Property(const char* name, Accessors<G, S> field) {
    return Property(name, field.get, field.set);
  }
  // Number indexing `obj[i]`: get receives (obj, i), set receives (obj, i, value).
  template <class G>
  requires Reaches<G, T, B> ClassBuilder& Indexer(Bound<G> get) {
    def_.Indexer(get.fn, nullptr);
    return *this;
  }
  template <class G, class S>
  requires Reaches<G, T, B> && Reaches<S, T, B> ClassBuilder& Indexer(Bound<G> get, Bound<S> set) {
    def_.Indexer(get.fn, set.fn);
    return *this;
  }
  // Number indexing by the Lua functions on top of the stack (get below set, set may
  // be nil); pops them.
  ClassBuilder& IndexerFromStack() {
    def_.IndexerFromStack();
    return *this;
  }
  // Keys that are no member and no number: get receives (obj, key), set receives
  // (obj, key, value).
  template <class G, class S>
  requires Reaches<G, T, B> && Reaches<S, T, B> ClassBuilder& OtherKeys(Bound<G> get, Bound<S> set) {
    def_.OtherKeys(get.fn, set.fn);
    return *this;
  }
  // Sets a metamethod of instances ("__len", "__eq", ...).
  template <class S>
  requires Reaches<S, T, B> ClassBuilder& Meta(const char* name, Bound<S> fn) {
    def_.Meta(name, fn.fn);
    return *this;
  }
  // Makes `go:GetComponent(Name)` and, unless `Access` is GetOnly,
  // `go:AddComponent(Name)` work for this class of component type T. A T constructible
  // from AddingScript is given the script that adds it.
  template <ComponentAccess Access = ComponentAccess::AddAndGet>
  requires std::is_base_of_v<engine::Component, T> ClassBuilder& Component() {
    std::function<engine::Component*(lua_State*, engine::GameObject*)> add;
    if constexpr (Access == ComponentAccess::AddAndGet)
      add = [](lua_State* caller, engine::GameObject* go) -> engine::Component* {
        if constexpr (std::is_constructible_v<T, AddingScript>)
          return go->template AddComponent<T>(AddingScript{caller});
        else
          return go->template AddComponent<T>();
      };
    def_.Component(std::move(add),
                   [](engine::GameObject* go) -> engine::Component* { return go->template GetComponent<T>(); });
    return *this;
  }

  ClassInfo* info() const { return def_.info(); }

 private:
  ClassBuilder(lua_State* L, const ClassInfo* info, std::type_index type) : def_(L, detail::Reopened(info, type)) {
    if constexpr (!std::is_void_v<T>)
      if (!info->Holds(TypeTag<T>())) def_.Associate(typeid(T), TypeTag<T>());
  }
  static const ClassInfo* Base(lua_State* L, const std::string& name) {
    if constexpr (std::is_void_v<B>)
      return nullptr;
    else
      return detail::BaseClass(L, name, TypeTag<B>(), typeid(B));
  }
  detail::ClassDef def_;
};

// The same by the C++ type's std::type_index.
const ClassInfo* ClassOf(lua_State* L, std::type_index type);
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

// --- what Traits (script/adapt.h) push values with --------------------------------

// Pushes an engine object by identity (nil for nullptr), typed as the class
// registered for its dynamic type or its nearest registered base.
void PushObject(lua_State* L, engine::Object* object);
// Pushes a shared C++ object of a registered class (nil for nullptr). The same
// pointer pushes the same userdata while scripts hold it.
void PushShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls);
// Pushes an object that lives for the process (no ownership taken).
void PushBorrowed(lua_State* L, void* object, const ClassInfo* cls);

// --- what Traits (script/adapt.h) read arguments with ------------------------------

// Throws the ScriptError "bad argument #idx: expected <expected>, got <type>".
[[noreturn]] void BadArgument(lua_State* L, int idx, const char* expected);
// Returns the live engine object at idx (nil gives nullptr when allowNil). Throws
// when the object was destroyed, or when the value is no engine object (the error
// names the class of `expected`, or "engine object" for engine::Object).
engine::Object* CheckEngineObject(lua_State* L, int idx, bool allowNil = false,
                                  std::type_index expected = typeid(engine::Object));
// Returns the shared or borrowed object at idx whose class (or a base) is associated
// with the C++ type of `tag`; throws naming `expected` otherwise.
void* CheckPointer(lua_State* L, int idx, const void* tag, std::type_index expected);
// Returns the shared_ptr of such a shared object.
std::shared_ptr<void> CheckSharedPtr(lua_State* L, int idx, const void* tag, std::type_index expected);
// Returns the class whose class table is at idx, or nullptr.
const ClassInfo* ClassAt(lua_State* L, int idx);

// True for nil and for a destroyed engine object.
bool IsNull(lua_State* L, int idx);

// Registers the base classes, "Object" (name) and "Component" (gameObject, enabled),
// and the global IsNull, once per state (script/game_object_bindings.cpp).
void RegisterCore(lua_State* L);

}  // namespace script
