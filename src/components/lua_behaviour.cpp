/*
 * Ties a component to the Lua state that added it and passes its lifecycle on to script functions.
 * The constructor keeps that state's pointer with a shared open flag, and the flag must be tested
 * before the pointer is used. Awake hands the component to "bind", where scripts can fill in the
 * callbacks and `component`; the later moments go through Forward, which passes that table as the
 * one argument.
 */
#include "components/lua_behaviour.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "script/binding.h"
#include "script/state.h"

namespace components {

LuaBehaviour::LuaBehaviour(script::AddingScript caller) {
  // When no ScriptState is found both members stay empty, so StateOpen is false and Awake only
  // logs.
  if (script::ScriptState* state = script::ScriptState::Of(caller.L)) {
    // The state's main thread is kept and not caller.L, which may be a coroutine that is collected
    // before the component goes.
    state_ = state->L();
    stateOpen_ = state->aliveFlag();
  }
}

void LuaBehaviour::Awake() {
  if (!StateOpen()) {
    engine::LogWarning("LuaBehaviour.Awake bind skipped, no script state: '" + gameObject()->Path() + "'");
    return;
  }
  lua_State* L = state_;
  lua_getglobal(L, "bind");
  if (!lua_isfunction(L, -1)) {
    // Removes the non-function value that lua_getglobal pushed, so the early return leaves the
    // stack level.
    lua_pop(L, 1);
    engine::LogWarning("script function 'bind' not found");
    return;
  }
  script::PushObject(L, this);
  script::ProtectedCall(L, 1, 0);
}

void LuaBehaviour::Forward(const script::Function& callback) const {
  if (!callback) return;
  callback.Call([this, &callback](lua_State* L) {
    // A table of another script state is no value here.
    if (component.state() == callback.state() || !component)
      component.Push(L);
    else
      lua_pushnil(L);
    return 1;
  });
}

void LuaBehaviour::Start() { Forward(onStart); }
void LuaBehaviour::OnEnable() { Forward(onEnable); }
void LuaBehaviour::Update() { Forward(onUpdate); }
void LuaBehaviour::LateUpdate() { Forward(onLateUpdate); }
void LuaBehaviour::FixedUpdate() { Forward(onFixedUpdate); }

void LuaBehaviour::OnDisable() {
  if (StateOpen()) Forward(onDisable);
}

void LuaBehaviour::OnDestroy() {
  if (StateOpen()) Forward(onDestroy);
  // Comes after Forward, which still needs the table as the argument of onDestroy.
  component = script::Table();
}

}  // namespace components
