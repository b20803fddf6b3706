// The World: one run of the shell, and its composition root. Every piece of
// process-wide run state (the frame loop's hooks and clock, the device facts, the
// scene, the loaded bundles and caches, the subsystems' settings and statics)
// registers its own reset where it is defined (engine/core/run_state.h); the World
// ends the run's objects and runs those resets when it begins and when it ends. It
// owns the console printer it installs and the script state of a world without the
// installer; it wires the subsystems: it is the Services every GameManager it
// creates is given, and it names, in one list, every subsystem that registers
// script bindings. A new World starts from a clean state, and its end leaves one,
// so tests build a World instead of resetting globals.
//
// Thread safety: one World at a time (a second throws std::logic_error), created,
// used and destroyed on the main thread.
#pragma once

#include <memory>
#include <string>

#include "app/run_options.h"
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "boot/services.h"
#include "engine/core/log.h"
#include "script/state.h"

namespace engine {
class GameObject;
}

namespace app {

class World final : public boot::Services {
 public:
  // A clean world: no hooks, a fresh clock, device facts at their defaults, no scene
  // object, no bundle, empty caches and tables.
  World();
  // Ends the run: destroys the world's script state and every scene object, ends the
  // console printer, unloads every bundle and returns the run state to a clean one.
  ~World() override;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Sets the world up on a package folder: settings (defaults, PACKAGE/conch.json,
  // then --platform and --set) applied to the device and the shell, the paths
  // (application data path and package directory = the package folder; data
  // directory as given or by default), the built-in resources (PACKAGE/Resources),
  // the installer's settings, the script runtime's configuration, then the engine
  // part (InstallEngine). Throws UsageError for a bad setting, data directory or
  // trace file. `packageScripts`, when given, serves modules before the package's
  // Lua folder (the scripts inside an application package).
  void Open(const std::string& packageDir, const WorldOptions& options, script::ModuleSource packageScripts = nullptr);

  // The engine part of Open alone: console log (replacing one installed before),
  // trace, timed input and SDK events, and the per-frame hooks. Throws UsageError for a bad trace or events file.
  void InstallEngine(const WorldOptions& options);

  // Adds a GameManager to `go`, given this world as its services and the switches
  // of the settings. Returns it (owned by `go`); throws what its creation hook throws.
  boot::GameManager* AddGameManager(engine::GameObject* go, bool startInstaller = true);

  // The world's script state with every subsystem's bindings, created on first use
  // and destroyed with the world.
  script::ScriptState& Script();

  // Registers the bindings of every subsystem in L (the one list of them).
  static void RegisterBindings(lua_State* L);

  engine::Task InstallerFlow(boot::GameManager& gm) override;
  void AddResourceManager(boot::GameManager& gm) override;
  engine::SpriteAtlas* LoadSpriteAtlasFromBundle(const std::string& abname, const std::string& assetname) override;

 private:
  // Destroys the scene, unloads the bundles and resets the run state (at the start
  // and the end).
  static void Clean();

  boot::GameManager::Switches switches_;
  boot::ManifestTablesInUse manifests_;
  std::unique_ptr<script::ScriptState> script_;
  engine::SubscriptionId consoleLog_ = 0;  // the console printer, ended with the world
};

}  // namespace app
