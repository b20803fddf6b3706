#include "dev/main_entry.h"

#include <filesystem>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include "boot/lua_const.h"
#include "engine/core/application.h"
#include "engine/platform/device.h"
#include "engine/core/game_object.h"
#include "engine/assets/resources.h"
#include "engine/core/time.h"
#include "net/socket_manager.h"
#include "script/script_runtime.h"
#include "script/state.h"

namespace dev {

std::string Main::logCollector;

void Main::Start() {
  const std::string install = engine::Device().streamingAssetsPath;
  std::error_code ec;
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
  if (!logCollector.empty())
    logSubscription_ = engine::SubscribeMainThread(
        [this](std::string_view c, std::string_view s, engine::LogType t) { onLog(c, s, t); });
  gameObject()->AddComponent<script::ScriptRuntime>();
  net::SocketManager::init();
}

void Main::FixedUpdate() { net::SocketManager::update(); }

void Main::Update() {
  // Paused time runs no fixed steps; the connection is pumped all the same, so a
  // pause never fills the receive ring.
  if (engine::Clock().timeScale == 0) net::SocketManager::update();
}

void Main::onExternalInterface(const std::string& jsonStr) {
  if (script::ScriptState* state = script::ScriptState::Main()) state->CallGlobal("onExternalInterface", jsonStr, true);
}

void Main::OnDestroy() {
  if (logSubscription_) {
    engine::Unsubscribe(logSubscription_);
    logSubscription_ = 0;
  }
  net::SocketManager::destroy();
}

void Main::OnApplicationQuit() {
  OnDestroy();
  engine::Resources::UnloadUnusedAssets();
  engine::Resources::UnloadPlayer();
}

const std::string& Main::DeviceAddress() {
  static const std::string address = [] {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return std::string("not find ip");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return std::string("not find ip");
    std::string found;
    for (addrinfo* a = list; a && found.empty(); a = a->ai_next)
      if (a->ai_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text)) found = text;
      }
    freeaddrinfo(list);
    return found.empty() ? std::string("not find ip") : found;
  }();
  return address;
}

void Main::onLog(std::string_view condition, std::string_view stackTrace, engine::LogType type) {
  if (type != engine::LogType::Error && type != engine::LogType::Exception) return;
  if (logCollector.empty()) return;
  if (inFlight_ >= kMaxUploadsInFlight) {
    ++dropped_;
    return;
  }
  engine::WebForm form;
  form.AddField("ip", DeviceAddress());
  form.AddField("log", std::string(condition));
  form.AddField("stackTrace", std::string(stackTrace));
  StartTask(sendPost(logCollector, std::move(form)).Named("sendPost"));
}

engine::Task Main::sendPost(std::string url, engine::WebForm form) {
  ++inFlight_;
  auto request = engine::WebRequest::Post(url, form);
  request->set_timeout(10);
  request->Send();
  co_await engine::Until{[&request] { return request->isDone(); }};
  --inFlight_;
}

}  // namespace dev
