// GameManager: the component that brings the application from its first scene to a
// running script world and stays alive for the whole run. It opens the rotating log
// file, reports the device, adapts the canvas, starts the installer, then the
// script runtime and the socket client, pumps the socket client each fixed step and
// forwards the back key to the scripts.
//
// Thread safety: main thread only, except the log hook (any thread, under logLock)
// and isInstallerExit (an atomic read by download threads).
#pragma once

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "boot/services.h"
#include "engine/assets/sprite_atlas_event.h"
#include "engine/core/component.h"
#include "engine/core/log.h"

namespace boot {

class GameManager : public engine::Component {
 public:
  // Switches of the first scene.
  bool isTestSDK = false;
  bool isUpgradeAB = false;
  bool isLoadAB = false;
  bool isDownloadDLC = false;

  static GameManager* instance;

  engine::GameObject* installer = nullptr;
  std::atomic<bool> isInstallerExit{false};

  static constexpr const char* versionFileName = "version.txt";
  static constexpr const char* filesTxt = "files.txt";
  static constexpr const char* dlcTxt = "dlc.txt";
  static constexpr const char* ABWorld = "ABWorld";

  std::string identifier;
  std::optional<std::string> versionExternalStorage, localVersionPackage, localVersionAsset, versionWebserver,
      remoteVersionPackage, remoteVersionAsset, versionInternalStorage;
  static std::string externalStorage;
  static std::string webServer;
  static std::string logRoot;
  static std::string log1Path;

  int installerStepCounter = 0;
  int installerStepCount = 4;

  // The switches as the first scene sets them.
  struct Switches {
    bool isTestSDK = false, isUpgradeAB = false, isLoadAB = false, isDownloadDLC = false;
  };

  // What a GameManager is given when it is created.
  struct Setup {
    // What it calls in the subsystems above it; required, and must outlive it.
    Services* services = nullptr;
    Switches switches;
    // When false (conch exec), the creation hook opens the log and fixes the fields
    // but adapts no canvas, finds no installer screen and starts no installer; it
    // starts the socket client at once.
    bool startInstaller = true;
  };

  // Throws std::invalid_argument when setup.services is null.
  explicit GameManager(const Setup& setup);
  ~GameManager() override;

  // creation, fixed-step, per-frame, destroy and quit hooks
  void Awake() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;

  void InitScreen();
  void Init();
  bool IsUpgradeAB() const;
  bool IsLoadAB() const;
  bool IsDownloadDLC() const;
  // Adds the resource manager when bundles are in use, then starts InitWorld.
  void InstallerEnd();
  engine::Task InitWorld();
  engine::Task CheckNetworkConnection();
  // Runs the services' installer flow.
  engine::Task InstallerBegin();
  // Calls the global script function "onExternalInterface" with jsonStr in the
  // script world this GameManager started; nothing before it runs.
  void onExternalInterface(const std::string& jsonStr);

  // The log file (see game_manager_log.cpp).
  void InitLog();
  void logMessageReceivedThreaded(std::string_view condition, std::string_view stackTrace, engine::LogType type);
  void PrintHardware();
  void CheckTextureFormat();
  static int GetAndroidAPILevel();
  static std::string GetIMEI(int slotIndex, bool isGSM);
  void AtlasRequestedCallback(const std::string& tag, const engine::AtlasCallback& callback);
  void AtlasRegisteredCallback(engine::SpriteAtlas* spriteAtlas);

  // Sets the text of the installer screen's child at `path` (nothing when absent).
  void SetInstallerText(const char* path, const std::string& text);

  const char* TypeName() const override { return "GameManager"; }

 private:
  void CloseLog();
  std::mutex logLock_;
  std::unique_ptr<std::ofstream> fs_;
  std::set<std::string> warningHashSet_;
  engine::SubscriptionId logSubscription_ = 0;
  bool destroyed_ = false;
  Services& services_;
  const bool startInstaller_;
};

}  // namespace boot
