/*
 * Carries the shell from the first scene to running scripts. Awake opens the log, subscribes to
 * log messages and atlas requests, and then either stops at the socket manager or goes on through
 * InitScreen and Init to the installer task, which runs the flow supplied by the services.
 * InstallerEnd adds the resource manager where bundles are loaded and starts InitWorld, which
 * hides the installer, adds the script runtime and starts the sockets. After that the update
 * methods pump the connection, and the quit and destroy hooks stop it and close the log.
 */
#include "boot/game_manager.h"

#include <stdexcept>

#include <fmt/format.h>

#include "boot/app_const.h"
#include "engine/bundles/resources.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/status.h"
#include "engine/core/time.h"
#include "engine/http/http_settings.h"
#include "engine/platform/device.h"
#include "engine/ui/input.h"
#include "engine/ui/ui.h"
#include "net/socket_manager.h"
#include "script/number_text.h"
#include "script/script_runtime.h"
#include "script/state.h"

namespace boot {

GameManager* GameManager::instance = nullptr;
std::string GameManager::externalStorage;
std::string GameManager::webServer;
std::string GameManager::logRoot;
std::string GameManager::log1Path;
[[maybe_unused]] static const bool reset = engine::OnRunReset([] {
  GameManager::instance = nullptr;
  GameManager::externalStorage = GameManager::webServer = GameManager::logRoot = GameManager::log1Path = "";
});

namespace {

// Checks the pointer while the reference member is being bound in the initializer list, so a
// missing services object throws before it is ever dereferenced.
Services& Given(Services* services) {
  if (!services) throw std::invalid_argument("failed to create GameManager: no services given");
  return *services;
}

}  // namespace

GameManager::GameManager(const Setup& setup)
    : isTestSDK(setup.switches.isTestSDK),
      isUpgradeAB(setup.switches.isUpgradeAB),
      isLoadAB(setup.switches.isLoadAB),
      isDownloadDLC(setup.switches.isDownloadDLC),
      services_(Given(setup.services)),
      startInstaller_(setup.startInstaller) {}

GameManager::~GameManager() {
  CloseLog();
  // A later GameManager may have taken over instance in its own Awake; the check keeps the end of
  // an older one from clearing it.
  if (instance == this) instance = nullptr;
}

void GameManager::Awake() {
  instance = this;
  logRoot = AppConst::ExternalStorage() + "/log";
  log1Path = logRoot + "/log1.txt";
  InitLog();
  {
    // Opened into a local first, so a failure throws with fs_ untouched and logLock_ is held only
    // for the handover. Append mode keeps what the file already contains.
    auto file = std::make_unique<std::ofstream>(log1Path, std::ios::app | std::ios::binary);
    if (!*file) throw engine::Error("failed to open log file '" + log1Path + "': cannot open for appending");
    std::lock_guard g(logLock_);
    fs_ = std::move(file);
  }
  // Subscribing after fs_ is set means the first message already finds an open file. The lambda
  // holds this, so CloseLog must unsubscribe before the object goes.
  logSubscription_ = engine::SubscribeThreaded(
      [this](std::string_view c, std::string_view s, engine::LogType t) { logMessageReceivedThreaded(c, s, t); });
  engine::SpriteAtlasManager::SetAtlasRequested(
      [this](const std::string& tag, const engine::AtlasCallback& cb) { AtlasRequestedCallback(tag, cb); });
  identifier = "com.brinko.zt.vivo";
  // These are copies taken once; a later change to the device or to AppConst's addresses does not
  // reach them.
  externalStorage = AppConst::ExternalStorage();
  webServer = AppConst::WebServer();
  // Without the installer InitWorld is not started from here, so the sockets that it would start
  // are started now.
  if (!startInstaller_) {
    net::SocketManager::init();
    return;
  }
  InitScreen();
  Init();
}

void GameManager::InitScreen() {
  const engine::DeviceFacts& d = engine::Device();
  float r = static_cast<float>(d.screenWidth) / static_cast<float>(d.screenHeight);
  const float reference = 1.7786666f;
  // Only zero or non-zero matters below; the amount is just logged. At 1920x1080 r is about
  // 1.7778, slightly under the reference, so adjustor is about 1.0005 and the match value 0; at
  // 2340x1080 r is about 2.167, so adjustor is 0 and the match value 1.
  float adjustor = r < reference ? reference / r : 0.0f;
  engine::LogInfo("InitScreen adjustor=" + script::NumberText(adjustor));
  engine::GameObject* canvas = engine::GameObject::Find("Canvas");
  if (!canvas) throw engine::Error("broken first scene: no root object 'Canvas'");
  auto* scaler = canvas->GetComponent<engine::CanvasScaler>();
  if (!scaler) throw engine::Error("broken first scene: 'Canvas' has no canvas scaler");
  scaler->matchWidthOrHeight = adjustor == 0.0f ? 1.0f : 0.0f;
}

void GameManager::Init() {
  engine::DeviceFacts& d = engine::Device();
  d.sleepTimeout = engine::kSleepTimeoutNever;
  engine::Application::set_targetFrameRate(AppConst::GameFrameRate);
  // Server certificates are validated by the HTTP client's standard rules.
  engine::http::SetDefaultConnectionLimit(2147483647);
  engine::LogInfo("GameManager.Init depthTextureMode=" + d.depthTextureMode);
  for (const char* format : {"ASTC_RGBA_4x4", "ETC_RGB4", "ETC2_RGBA8", "PVRTC_RGBA4", "RGBA32"})
    engine::LogInfo(fmt::format("GameManager.Init SupportsTextureFormat {}={}", format,
                                engine::SupportsTextureFormat(format) ? "True" : "False"));
  engine::LogInfo("GameManager.Init deviceUniqueIdentifier=" + d.deviceUniqueIdentifier);
  engine::LogInfo("GameManager.Init identifier=" + d.applicationIdentifier);
  engine::LogInfo("GameManager.Init IMEI 0=" + GetIMEI(0, true));
  engine::LogInfo("GameManager.Init IMEI 1=" + GetIMEI(1, true));
  engine::LogInfo("GameManager.Init MEID 0=" + GetIMEI(0, false));
  engine::LogInfo("GameManager.Init MEID 1=" + GetIMEI(1, false));
  if (engine::IsMobilePlatform()) PrintHardware();
  gameObject()->DontDestroyOnLoad();
  installer = engine::GameObject::Find("Canvas/Installer");
  if (!installer) throw engine::Error("broken first scene: no object 'Canvas/Installer'");
  installer->SetAsLastSibling();
  // Started last, once installer is set, because SetInstallerText does nothing while installer is
  // null.
  StartTask(InstallerBegin().Named("InstallerBegin"));
}

// As in the two methods below, mobile platforms and WindowsPlayer answer true whatever the switch
// says; the switch decides only on the remaining platforms.
bool GameManager::IsUpgradeAB() const {
  return engine::IsMobilePlatform() || engine::Device().platform == engine::PlatformKind::WindowsPlayer || isUpgradeAB;
}
bool GameManager::IsLoadAB() const {
  return engine::IsMobilePlatform() || engine::Device().platform == engine::PlatformKind::WindowsPlayer || isLoadAB;
}
bool GameManager::IsDownloadDLC() const {
  return engine::IsMobilePlatform() || engine::Device().platform == engine::PlatformKind::WindowsPlayer ||
         isDownloadDLC;
}

// The resource manager is added before InitWorld is started, so it is in place by the time the
// script runtime is added.
void GameManager::InstallerEnd() {
  if (IsLoadAB()) services_.AddResourceManager(*this);
  StartTask(InitWorld().Named("InitWorld"));
}

engine::Task GameManager::InitWorld() {
  co_await engine::EndOfFrame{};
  if (installer) installer->SetActive(false);
  gameObject()->AddComponent<script::ScriptRuntime>();
  net::SocketManager::init();
}

// A missing installer, child or Text component is passed over silently, so callers need not check
// that the screen is still there.
void GameManager::SetInstallerText(const char* path, const std::string& text) {
  if (!installer) return;
  if (engine::GameObject* go = installer->FindChild(path))
    if (auto* t = go->GetComponent<engine::Text>()) t->text = text;
}

engine::Task GameManager::CheckNetworkConnection() {
  SetInstallerText("hint", "检查网络连接");
  engine::LogInfo(std::string("CheckNetworkConnection begin=") +
                  engine::ReachabilityName(engine::CurrentReachability()));
  // Checks once a second with no limit on the number of tries, so the task finishes only when the
  // network is reachable. If it is reachable at once, the loop is skipped.
  while (engine::CurrentReachability() == engine::Reachability::NotReachable) {
    SetInstallerText("hint", "网络连接不上");
    co_await engine::Seconds{1};
  }
  engine::LogInfo(std::string("CheckNetworkConnection end=") + engine::ReachabilityName(engine::CurrentReachability()));
  SetInstallerText("hint", "网络连接正常");
}

engine::Task GameManager::InstallerBegin() { co_await services_.InstallerFlow(*this); }

void GameManager::onExternalInterface(const std::string& jsonStr) {
  // With no runtime component or no script state the message is dropped, as happens to an Escape
  // press before InitWorld has added the runtime.
  auto* runtime = gameObject()->GetComponent<script::ScriptRuntime>();
  if (script::ScriptState* state = runtime ? runtime->state() : nullptr)
    state->CallGlobal("onExternalInterface", jsonStr, true);
}

// Pumps once per fixed step. Update pumps only at a time scale of 0, so the two do not both do so
// at the same scale.
void GameManager::FixedUpdate() { net::SocketManager::update(); }

void GameManager::Update() {
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) onExternalInterface(R"({"callback":"onApplicationQuit"})");
  // Paused time runs no fixed steps; the connection is pumped all the same, so a
  // pause never fills the receive ring.
  if (engine::Clock().timeScale == 0) net::SocketManager::update();
}

// OnApplicationQuit calls this directly as well, so it can run twice for one object and each step
// has to bear repeating. The exit flag is raised before the connection is torn down, with release
// order for threads that read it with acquire.
void GameManager::OnDestroy() {
  isInstallerExit.store(true, std::memory_order_release);
  net::SocketManager::destroy();
}

void GameManager::OnApplicationQuit() {
  OnDestroy();
  engine::Resources::UnloadUnusedAssets();
  engine::Resources::UnloadPlayer();
  // Closed last, so that messages logged by the steps above can still reach the file.
  CloseLog();
}

// Called from both OnApplicationQuit and the destructor: the zeroed subscription and the empty fs_
// make the second call do nothing. Messages are cut off before the stream is closed, and logLock_
// guards the stream against a use on another thread.
void GameManager::CloseLog() {
  if (logSubscription_) {
    engine::Unsubscribe(logSubscription_);
    logSubscription_ = 0;
  }
  std::lock_guard g(logLock_);
  if (fs_) {
    fs_->close();
    fs_.reset();
  }
}

}  // namespace boot
