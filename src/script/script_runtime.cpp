/*
 * Brings up the main script state from settings kept in one static config, which a run reset
 * clears. Those settings must be in place before Awake, which reads them once; later changes do
 * not reach a state that is already running.
 */
#include "script/script_runtime.h"

#include "engine/core/log.h"
#include "engine/core/run_state.h"

namespace script {
namespace {
RuntimeConfig& Config() {
  static RuntimeConfig config;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { config = {}; });
  return config;
}
}  // namespace

// Replaces the whole config, including patterns AddSearchPathFirst added earlier, so call this one
// first.
void ScriptRuntime::Configure(RuntimeConfig config) { Config() = std::move(config); }

void ScriptRuntime::AddSearchPathFirst(const std::string& pattern) {
  auto& first = Config().searchFirst;
  std::erase(first, pattern);
  first.insert(first.begin(), pattern);
}

void ScriptRuntime::Awake() {
  const RuntimeConfig& c = Config();
  state_ = std::make_unique<ScriptState>();
  if (c.registerBindings) c.registerBindings(state_->L());
  // After adding "a" and then "b", the search order is b, a, luaDir, bindingLuaDir.
  std::vector<std::string> paths = c.searchFirst;
  paths.push_back(c.luaDir + "/?.lua");
  paths.push_back(c.bindingLuaDir + "/?.lua");
  state_->SetSearchPaths(std::move(paths));
  for (const ModuleSource& source : c.moduleSources) state_->AddModuleSource(source);
  if (c.openLuaSocket) state_->OpenSocketLibrary();
  if (c.openLuaDebugger) engine::LogWarning("ScriptRuntime: the remote script debugger is not available");
  try {
    state_->Require("Main");
  } catch (const ScriptFailure& e) {
    engine::Log(engine::LogType::Error, e.what(), e.traceback());
    return;
  }
  mainReturned_ = state_->CallGlobal("Main");
}

void ScriptRuntime::OnDestroy() { state_.reset(); }

}  // namespace script
