// LuaBehaviour: hands the object that carries it to the scripts when it is created
// (the global script function "bind" is called with the component) and forwards
// the lifecycle moments to script functions, each called with `component`, the
// script table bound to the object.
//
// Disable and destroy reach scripts only while a main script state exists; at the
// destroy moment `component` is released whether or not onDestroy ran. Unset
// callbacks are skipped silently.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/value_data.h"
#include "engine/core/component.h"
#include "script/callback.h"
#include "script/function_ref.h"

namespace components {

class LuaBehaviour : public engine::Component {
 public:
  script::Callback onStart;
  script::Callback onEnable;
  script::Callback onDisable;
  script::Callback onUpdate;
  script::Callback onLateUpdate;
  script::Callback onFixedUpdate;
  script::Callback onDestroy;
  script::Callback onValueChanged;  // kept for scripts; never called here
  std::vector<std::shared_ptr<ValueData>> values;
  std::string luaPath;
  script::Table component;

  // Calls "bind" of the main script state with this component. Without a main
  // script state, or without "bind", it logs a warning and calls nothing.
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
  void Forward(const script::Callback& callback) const;
};

}  // namespace components
