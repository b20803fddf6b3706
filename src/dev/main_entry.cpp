/*
 * Starts a development scene and drives it frame by frame. Start sets the script search paths,
 * shows the log viewer, hooks up the error upload and only then starts scripts and the socket
 * client. From then on the fixed steps or the frame update pump the connection, and the frame
 * update also pumps the upload.
 */
#include "dev/main_entry.h"

#include <filesystem>

#include "boot/lua_const.h"
#include "engine/bundles/resources.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"
#include "net/socket_manager.h"
#include "script/script_runtime.h"
#include "script/state.h"

namespace dev {

// Read only in Start, so it has to be set before then; a later change doesn't affect a running
// upload.
std::string Main::logCollector;
// Only the registration matters, not the value: it clears the address when a run is reset, so it
// doesn't carry over into the next one.
[[maybe_unused]] static const bool reset = engine::OnRunReset([] { Main::logCollector.clear(); });

void Main::Start() {
  const std::string install = engine::Device().streamingAssetsPath;
  std::error_code ec;
  // The error_code overload doesn't throw; a failed check counts as no marker.
  if (std::filesystem::exists(install + "/skerl", ec)) {
    script::ScriptRuntime::AddSearchPathFirst(install + "/Lua/?.lua");
    script::ScriptRuntime::AddSearchPathFirst(install + boot::kBindingFolder + "/Lua/?.lua");
  }
  engine::Prefab* logView = engine::Resources::LoadPrefab("UI/Prefab/Common/LogView");
  if (!logView) {
    engine::LogError("Main.Start: the log viewer template 'UI/Prefab/Common/LogView' is missing");
    return;
  }
  logView->Instantiate()->DontDestroyOnLoad();
  // Comes before the script runtime is added, so errors logged while scripts start are already
  // queued. The upload is a member, so it is destroyed before the component it refers to as owner.
  if (!logCollector.empty()) {
    upload_ = std::make_unique<ErrorUpload>(logCollector, *this);
    logSubscription_ = engine::SubscribeMainThread(
        [this](std::string_view c, std::string_view s, engine::LogType t) { onLog(c, s, t); });
  }
  gameObject()->AddComponent<script::ScriptRuntime>();
  net::SocketManager::init();
}

void Main::FixedUpdate() { net::SocketManager::update(); }

void Main::Update() {
  // Paused time runs no fixed steps; the connection is pumped all the same, so a
  // pause never holds the server back.
  if (engine::Clock().timeScale == 0) net::SocketManager::update();
  if (upload_) upload_->Pump();
}

void Main::onExternalInterface(const std::string& jsonStr) {
  // Looked up on each call, so no pointer to the runtime has to be kept valid here.
  auto* runtime = gameObject()->GetComponent<script::ScriptRuntime>();
  if (script::ScriptState* state = runtime ? runtime->state() : nullptr)
    state->CallGlobal("onExternalInterface", jsonStr, true);
}

void Main::OnDestroy() {
  // The callback captures `this`, so it must not outlive the component. Zeroing the id keeps a
  // second call, as after OnApplicationQuit, from unsubscribing twice.
  if (logSubscription_) {
    engine::Unsubscribe(logSubscription_);
    logSubscription_ = 0;
  }
  net::SocketManager::destroy();
}

void Main::OnApplicationQuit() {
  // Runs first so that records logged while assets are unloaded no longer reach onLog.
  OnDestroy();
  engine::Resources::UnloadUnusedAssets();
  engine::Resources::UnloadPlayer();
}

void Main::onLog(std::string_view condition, std::string_view stackTrace, engine::LogType type) {
  if (upload_) upload_->Add(condition, stackTrace, type);
}

}  // namespace dev
