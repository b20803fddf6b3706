#include "app/run_options.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "app/console_log.h"
#include "app/script_world.h"
#include "app/settings.h"
#include "boot/game_manager.h"
#include "boot/lua_const.h"
#include "engine/platform/device.h"
#include "engine/assets/resources.h"
#include "resources/install.h"
#include "script/script_runtime.h"
#include "engine/core/application.h"
#include "engine/ui/canvas_update.h"
#include "engine/ui/input_file.h"
#include "engine/platform/sdk/event_queue.h"
#include "engine/platform/sdk/events_file.h"
#include "engine/ui/input.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/http/web_request.h"
#include "installer/installer.h"

namespace app {

void AddWorldOptions(CLI::App& cmd, WorldOptions& o) {
  cmd.add_option("--platform", o.platform, "platform kind: android, ios, desktop or editor");
  cmd.add_option("--set", o.assignments, "override a setting: name=value (repeatable)");
  cmd.add_option("--data", o.dataDir, "data directory (default: $XDG_DATA_HOME/conch/<identifier>)");
  cmd.add_option("--trace", o.traceFile, "write a Chrome trace-event JSON file");
  cmd.add_option("--input", o.inputFile, "play timed input events from a JSON-lines file");
  cmd.add_option("--sdk-events", o.sdkEventsFile, "play timed SDK events from a JSON-lines file");
  cmd.add_flag("--virtual-clock", o.virtualClock, "advance one frame time per frame without sleeping");
  cmd.add_option("--frames", o.frames, "stop after N frames")->check(CLI::NonNegativeNumber);
  cmd.add_flag("--quiet", o.quiet, "do not print \"Log\" records on standard error");
}

std::string PrepareDataDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::absolute(dir, ec);
  if (ec) throw UsageError{"data directory '" + dir + "' is not usable: " + ec.message()};
  fs::create_directories(path, ec);
  if (ec) throw UsageError{"data directory '" + path.string() + "' cannot be created: " + ec.message()};
  if (!fs::is_directory(path)) throw UsageError{"data directory '" + path.string() + "' is not a directory"};
  if (access(path.c_str(), W_OK) != 0)
    throw UsageError{"data directory '" + path.string() + "' is not writable"};
  return path.string();
}

std::string DefaultDataDir(const std::string& identifier) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/conch/" + identifier;
}

void PrepareWorld(const std::string& packageDir, const WorldOptions& o, script::ModuleSource packageScripts) {
  Settings settings;
  settings.LoadFile(packageDir + "/conch.json");
  if (!o.platform.empty()) settings.Set("platform", o.platform);
  settings.Apply(o.assignments);
  settings.ApplyToRun();
  installer::Install({settings.Text("contentPublicKey"), settings.Integer("dataQuota")});
  boot::GameManager::sceneSwitches = {settings.Flag("isTestSDK"), settings.Flag("isUpgradeAB"),
                                      settings.Flag("isLoadAB"), settings.Flag("isDownloadDLC")};

  engine::DeviceFacts& device = engine::Device();
  device.dataPath = packageDir;
  device.streamingAssetsPath = packageDir;
  device.persistentDataPath =
      PrepareDataDir(o.dataDir.empty() ? DefaultDataDir(device.applicationIdentifier) : o.dataDir);
  device.dataQuota = static_cast<std::int64_t>(settings.Number("dataQuota"));
  engine::Resources::SetRoot(packageDir + "/Resources");

  const boot::LuaConst& lua = boot::LuaConst::Get();
  script::RuntimeConfig runtime;
  runtime.luaDir = lua.luaDir;
  runtime.bindingLuaDir = lua.bindingLuaDir;
  runtime.openLuaSocket = lua.openLuaSocket;
  runtime.openLuaDebugger = lua.openLuaDebugger;
  runtime.registerBindings = RegisterAllBindings;
  if (packageScripts) runtime.moduleSources.push_back(std::move(packageScripts));
  resources::Install();
  script::ScriptRuntime::Configure(std::move(runtime));
  InstallEngine(o);
}

void InstallEngine(const WorldOptions& o) {
  InstallConsoleLog(!o.quiet);
  if (!o.traceFile.empty()) {
    try {
      engine::trace::Start(o.traceFile);
    } catch (const std::exception& e) {
      throw UsageError{e.what()};
    }
    engine::Application::AddHook(engine::FramePhase::Shutdown, [] { engine::trace::Finish(); });
  }
  if (!o.inputFile.empty()) {
    try {
      engine::InstallInputFile(o.inputFile);
    } catch (const std::runtime_error& e) {
      throw UsageError{e.what()};
    }
  }
  engine::InstallCanvasRebuildHook();
  sdk::InstallSdkEventQueue();
  if (!o.sdkEventsFile.empty()) {
    std::string error;
    if (engine::Status status = sdk::InstallSdkEventsFile(o.sdkEventsFile); !status.ok()) {
      throw UsageError(status.message());
    }
  }
  engine::Application::AddHook(engine::FramePhase::Start, [] {
    engine::Input::BeginFrame();
    engine::DispatchMainThreadLog();
    engine::DispatchWebRequests();
  });
  engine::Application::AddHook(engine::FramePhase::Shutdown, [] { engine::ShutdownWebRequests(); });
}

}  // namespace app
