// The script runtime component: adding it creates the main script state, registers
// the shell's bindings, sets the loader's search list, opens the socket library when
// asked, requires "Main" and calls the global function "Main". Destroying it closes
// the state.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "script/state.h"

namespace script {

struct RuntimeConfig {
  std::string luaDir;         // searched as "<luaDir>/?.lua"
  std::string bindingLuaDir;  // searched as "<bindingLuaDir>/?.lua"
  bool openLuaSocket = true;
  bool openLuaDebugger = false;
  std::vector<ModuleSource> moduleSources;  // searched before the folders (bundles)
  std::vector<std::string> searchFirst;     // patterns searched before the two folders, first first
  std::function<void(lua_State*)> registerBindings;
};

class ScriptRuntime : public engine::Component {
 public:
  // Sets what the next ScriptRuntime added reads.
  static void Configure(RuntimeConfig config);
  // Puts a search pattern first in the search list the next ScriptRuntime starts with
  // (the pattern added last is searched first).
  static void AddSearchPathFirst(const std::string& pattern);

  void Awake() override;
  void OnDestroy() override;

  // The state this component created (nullptr before Awake or after destroy).
  ScriptState* state() const { return state_.get(); }
  // True once "Main" was required and the global function "Main" returned without
  // an error.
  bool mainReturned() const { return mainReturned_; }

  const char* TypeName() const override { return "ScriptRuntime"; }

 private:
  std::unique_ptr<ScriptState> state_;
  bool mainReturned_ = false;
};

}  // namespace script
