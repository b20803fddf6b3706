// LuaBehaviour: hands the object that carries it to the scripts when it is created
// (the global script function "bind" is called with the component) and forwards
// the lifecycle moments to script functions, each called with `component`, the
// script table bound to the object.
//
// "bind" is called in the script state that added the component. Disable and
// destroy reach scripts only while that state lives; at the destroy moment
// `component` is released whether or not onDestroy ran. Unset callbacks are
// skipped silently.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/value_data.h"
#include "engine/core/component.h"
#include "script/binding.h"
#include "script/function_ref.h"

namespace components {

class LuaBehaviour : public engine::Component {
 public:
  script::Function onStart;
  script::Function onEnable;
  script::Function onDisable;
  script::Function onUpdate;
  script::Function onLateUpdate;
  script::Function onFixedUpdate;
  script::Function onDestroy;
  script::Function onValueChanged;  // kept for scripts; never called here
  std::vector<std::shared_ptr<ValueData>> values;
  std::string luaPath;
  script::Table component;

  // A component added by C++ code: it has no script state to bind in.
  LuaBehaviour() = default;
  // A component added by a script (running on any thread of its state).
  explicit LuaBehaviour(script::AddingScript caller);

  // Calls "bind" of the state that added the component with this component.
  // Without that state, or without "bind", it logs a warning and calls nothing.
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  const char* TypeName() const override { return "LuaBehaviour"; }

 private:
  void Forward(const script::Function& callback) const;
  // True while the state that added the component is open.
  bool StateOpen() const { return stateOpen_ && *stateOpen_; }

  lua_State* state_ = nullptr;  // the main thread of the state that added it
  std::shared_ptr<const bool> stateOpen_;
};

}  // namespace components
