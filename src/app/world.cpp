/*
 * Sets up and tears down one run and joins the subsystems to each other. Open turns the package's
 * settings into the state that the installer, the device, the resources and the script runtime
 * work from, and ends in InstallEngine, which adds the log printer, trace, input and frame hooks.
 * Construction and destruction both pass through Clean, whose resets also wipe run state that Open
 * sets up, so Open has to follow construction. The GameManager made by AddGameManager calls back
 * into this object through boot::Services for the installer flow, the resource manager and sprite
 * atlases.
 */
#include "app/world.h"

#include "app/console_log.h"
#include "app/settings.h"
#include "boot/bindings.h"
#include "boot/lua_const.h"
#include "components/bindings.h"
#include "dev/error_upload.h"
#include "dev/main_entry.h"
#include "engine/bundles/bundle.h"
#include "engine/bundles/resources.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/http/web_request.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/event_queue.h"
#include "engine/platform/sdk/events_file.h"
#include "engine/ui/canvas_update.h"
#include "engine/ui/input.h"
#include "engine/ui/input_file.h"
#include "installer/bindings.h"
#include "installer/installer.h"
#include "installer/server_manifest.h"
#include "net/socket_manager_bindings.h"
#include "net/web_download_bindings.h"
#include "resources/bindings.h"
#include "resources/game_manager_services.h"
#include "script/engine_bindings.h"
#include "script/script_runtime.h"
#include "sdk/bindings.h"
#include "util/file_utils_bindings.h"

namespace app {

namespace {

// Posts one error record to the log collector (none set: nothing) and waits, at most
// ten seconds, until it is answered.
engine::Task ReportToCollector(engine::Component& owner, std::string record) {
  if (dev::Main::logCollector.empty()) co_return;
  dev::ErrorUpload upload(dev::Main::logCollector, owner);
  upload.Add(record, "", engine::LogType::Error);
  double waited = 0;
  // The wait ends when nothing is queued or in flight, or when the summed frame times reach the
  // limit, so a collector that never answers cannot hold the caller for good. With frames of 0.5
  // seconds, a limit of 10 ends it after 20 frames.
  while ((upload.waiting() > 0 || upload.inFlight() > 0) && waited < dev::ErrorUpload::kPostTimeoutSeconds) {
    upload.Pump();
    co_await engine::NextFrame{};
    waited += engine::Clock().deltaTime;
  }
}

}  // namespace

World::World() { Clean(); }

World::~World() {
  // The script state goes first, while the scene objects and bundles still exist. Clean runs in
  // the destructor body, when the World's members are still alive for any GameManager that refers
  // to it as its services.
  script_.reset();
  engine::Unsubscribe(consoleLog_);
  Clean();
}

void World::Clean() {
  // The run's objects end first, so that their destroy hooks still find the run.
  engine::Scene::DestroyAll();
  engine::AssetBundle::UnloadAllAssetBundles(true);
  engine::AssetBundle::UnloadUnusedAssets();
  engine::ResetRunState();
}

void World::Open(const std::string& packageDir, const WorldOptions& o, script::ModuleSource packageScripts) {
  Settings settings;
  settings.LoadFile(packageDir + "/conch.json");
  if (!o.platform.empty()) settings.Set("platform", o.platform);
  settings.Apply(o.assignments);
  settings.ApplyToRun();
  installer::InstallerConfig installerConfig;
  installerConfig.contentPublicKey = settings.Text("contentPublicKey");
  installerConfig.dataQuota = settings.Integer("dataQuota");
  installerConfig.deltaUpdates = settings.Flag("deltaUpdates");
  installerConfig.errorRecovery = settings.Flag("errorRecovery");
  installerConfig.reportError = ReportToCollector;
  installer::Prepare(installerConfig);
  switches_ = {settings.Flag("isTestSDK"), settings.Flag("isUpgradeAB"), settings.Flag("isLoadAB"),
               settings.Flag("isDownloadDLC")};

  engine::DeviceFacts& device = engine::Device();
  device.dataPath = packageDir;
  device.streamingAssetsPath = packageDir;
  // The default directory depends on the device's application identifier, so this has to follow
  // ApplyToRun, which applies the settings to the device.
  device.persistentDataPath =
      PrepareDataDir(o.dataDir.empty() ? DefaultDataDir(device.applicationIdentifier) : o.dataDir);
  device.dataQuota = settings.Integer("dataQuota");
  engine::Resources::SetRoot(packageDir + "/Resources");

  const boot::LuaConst& lua = boot::LuaConst::Get();
  script::RuntimeConfig runtime;
  runtime.luaDir = lua.luaDir;
  runtime.bindingLuaDir = lua.bindingLuaDir;
  runtime.openLuaSocket = lua.openLuaSocket;
  runtime.openLuaDebugger = lua.openLuaDebugger;
  // The same function fills the World's own state in Script(), so both kinds of state get one set
  // of bindings.
  runtime.registerBindings = RegisterBindings;
  if (packageScripts) runtime.moduleSources.push_back(std::move(packageScripts));
  script::ScriptRuntime::Configure(std::move(runtime));
  InstallEngine(o);
}

void World::InstallEngine(const WorldOptions& o) {
  // Ending the earlier printer first keeps a second call from printing each message twice.
  engine::Unsubscribe(consoleLog_);
  consoleLog_ = InstallConsoleLog(!o.quiet);
  if (!o.traceFile.empty()) {
    try {
      engine::trace::Start(o.traceFile);
    } catch (const std::exception& e) {
      throw UsageError{e.what()};
    }
    engine::Application::AddHook(engine::FramePhase::Shutdown, [] { engine::trace::Finish(); });
  }
  if (!o.inputFile.empty()) {
    // Only std::runtime_error becomes a usage error here; other exceptions, such as
    // std::bad_alloc, pass through unchanged.
    try {
      engine::InstallInputFile(o.inputFile);
    } catch (const std::runtime_error& e) {
      throw UsageError{e.what()};
    }
  }
  engine::InstallCanvasRebuildHook();
  engine::standin::InstallSdkEventQueue();
  if (!o.sdkEventsFile.empty()) {
    if (engine::Status status = engine::standin::InstallSdkEventsFile(o.sdkEventsFile); !status.ok())
      throw UsageError(status.message());
  }
  // The hooks added here capture nothing, so they hold no pointer to the World that installed
  // them.
  engine::Application::AddHook(engine::FramePhase::Start, [] {
    engine::Input::BeginFrame();
    engine::DispatchMainThreadLog();
    engine::DispatchWebRequests();
  });
  engine::Application::AddHook(engine::FramePhase::Shutdown, [] { engine::ShutdownWebRequests(); });
}

// The component keeps a reference to this World, which must outlive it; ~World sees to that by
// destroying the scene objects in Clean.
boot::GameManager* World::AddGameManager(engine::GameObject* go, bool startInstaller) {
  return go->AddComponent<boot::GameManager>(boot::GameManager::Setup{this, switches_, startInstaller});
}

script::ScriptState& World::Script() {
  // Bindings are registered only when the state is created; later calls return the same state,
  // with whatever scripts have changed in it.
  if (!script_) {
    script_ = std::make_unique<script::ScriptState>();
    RegisterBindings(script_->L());
  }
  return *script_;
}

void World::RegisterBindings(lua_State* L) {
  script::RegisterEngineBindings(L);
  components::RegisterComponentBindings(L);
  sdk::RegisterSdkBindings(L);
  boot::RegisterBootBindings(L);
  installer::RegisterInstallerBindings(L);
  net::RegisterSocketBindings(L);
  net::RegisterWebDownloadBindings(L);
  resources::RegisterResourceBindings(L);
  util::RegisterUtilBindings(L);
}

engine::Task World::InstallerFlow(boot::GameManager& gm) { return installer::Flow(gm); }

void World::AddResourceManager(boot::GameManager& gm) {
  // When the installer did not read the server's manifest (the versions were equal),
  // on-demand bundles are checked against the manifest of the version it read.
  resources::ManifestFetch fetch;
  // flow is null when the object has no Installer, which counts as not having read the manifest.
  // So a known version without an Installer gets a fetch, while a missing version or a manifest
  // already read leaves fetch empty. The lambda holds its own copy of the version, so a later
  // change in gm does not alter what is fetched.
  const auto* flow = gm.gameObject()->GetComponent<installer::Installer>();
  if (gm.versionWebserver && !(flow && flow->readServerManifest()))
    fetch = [version = *gm.versionWebserver](std::shared_ptr<boot::FileHashMap> table,
                                             std::shared_ptr<engine::Status> status) {
      return installer::FetchServerManifest(version, std::move(table), std::move(status));
    };
  resources::AddResourceManager(gm, std::move(fetch));
}

engine::SpriteAtlas* World::LoadSpriteAtlasFromBundle(const std::string& abname, const std::string& assetname) {
  return resources::LoadSpriteAtlasFromBundle(abname, assetname);
}

}  // namespace app
