// The scene graph's script surface: Object (name), Component (gameObject, enabled),
// GameObject (with Instantiate(prefab[, parent]) and DontDestroyOnLoad(root)), and
// the global IsNull.
#include "engine/bundles/prefab.h"
#include "engine/core/game_object.h"
#include "script/adapt.h"
#include "script/engine_bindings_internal.h"

namespace script {
namespace {

using engine::GameObject;

// Both arguments are optional for scripts: a missing name becomes "New Game Object", and the
// parent is passed on as it comes.
GameObject* New(std::optional<std::string> name, GameObject* parent) {
  return GameObject::Create(name.value_or("New Game Object"), parent);
}
// Takes any engine::Object, the registered base of both GameObject and Component.
void Destroy(engine::Object& object) { GameObject::Destroy(&object); }

// go:AddComponent(Class) and go:GetComponent(Class) for the component classes.
int AddComponent(lua_State* L) {
  GameObject* go = Check<GameObject*>(L, 1);
  const ClassInfo* cls = Check<const ClassInfo*>(L, 2);
  // A class table can stand for any registered class, so the hook is tested before it is called.
  // Passing a class without one gives an error that names it.
  if (!cls->addComponent) throw ScriptError("failed to add component '" + cls->name + "': it is not a component class");
  Push(L, cls->addComponent(L, go));
  return 1;
}
int GetComponent(lua_State* L) {
  GameObject* go = Check<GameObject*>(L, 1);
  const ClassInfo* cls = Check<const ClassInfo*>(L, 2);
  if (!cls->getComponent) throw ScriptError("failed to get component '" + cls->name + "': it is not a component class");
  // The hook gets only the object, unlike addComponent, which is handed the script state as well.
  Push(L, cls->getComponent(go));
  return 1;
}

void DontDestroyOnLoad(engine::GameObject& go) {
  // The test precedes the change, so a child object is refused with its path in the message and
  // stays untouched.
  if (go.parent()) throw ScriptError("failed to keep '" + go.Path() + "' across scene loads: it is not a root object");
  go.DontDestroyOnLoad();
}

int LuaIsNull(lua_State* L) {
  // Looks at the raw stack value without Check, which would put a type requirement on the
  // argument.
  lua_pushboolean(L, IsNull(L, 1));
  return 1;
}

}  // namespace

void RegisterCore(lua_State* L) {
  // Uses its own key, so RegisterEngineBindings can call this even when the core classes were
  // registered earlier.
  if (!FirstRegistration(L, "core")) return;
  ClassBuilder<engine::Object>(L, "Object").Property("name", Fn<&engine::Object::name>, Fn<&engine::Object::set_name>);
  // Follows Object, which it names as its base.
  ClassBuilder<engine::Component, engine::Object>(L, "Component")
      .Property("gameObject", Fn<&engine::Component::gameObject>)
      .Property("enabled", Fn<&engine::Component::enabled>, Fn<&engine::Component::set_enabled>);
  // A global function rather than a method, since a nil value has no methods to call; .fn is the
  // plain C function Lua needs.
  lua_pushcfunction(L, Fn<&LuaIsNull>.fn);
  lua_setglobal(L, "IsNull");
}

void RegisterGameObjectBindings(lua_State* L) {
  // Find, Destroy, Instantiate and DontDestroyOnLoad are statics, called on the class with the
  // object or name as an argument. activeSelf and parent have no setter here; the active state is
  // changed through SetActive.
  ClassBuilder<GameObject, engine::Object>(L, "GameObject")
      .Constructor(Fn<&New>)
      .Static("Find", Fn<&GameObject::Find>)
      .Static("Destroy", Fn<&Destroy>)
      .Method("SetActive", Fn<&GameObject::SetActive>)
      .Property("activeSelf", Fn<&GameObject::activeSelf>)
      .Method("FindChild", Fn<&GameObject::FindChild>)
      .Property("parent", Fn<&GameObject::parent>)
      .Method("AddComponent", Fn<&AddComponent>)
      .Method("GetComponent", Fn<&GetComponent>)
      .Static("Instantiate", Fn<&engine::Prefab::Instantiate>)
      .Static("DontDestroyOnLoad", Fn<&DontDestroyOnLoad>);
}

}  // namespace script
