#include "app/exec_command.h"

#include <cstdio>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "app/world.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "script/state.h"

namespace app {

CLI::App* AddExecCommand(CLI::App& root, ExecOptions& o) {
  CLI::App* cmd = root.add_subcommand("exec", "run a Lua script in a script world without the installer");
  cmd->add_option("file", o.file, "the script to run as the main chunk")->required();
  cmd->add_option("args", o.args, "arguments for the script (its arg table)");
  cmd->add_option("--package", o.packageDir, "package directory (default: the script's folder)");
  AddWorldOptions(*cmd, o.world);
  AddPictureOptions(*cmd, o.pictures);
  // Every word after the script is the script's, as with lua: options go before it.
  cmd->positionals_at_end();
  return cmd;
}

int RunExec(const ExecOptions& o) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(o.file, ec)) throw UsageError{"script '" + o.file + "' does not exist"};
  std::string script = fs::absolute(o.file).string();
  std::string package = o.packageDir.empty() ? fs::path(script).parent_path().string() : o.packageDir;
  if (!fs::is_directory(package, ec)) throw UsageError{"package directory '" + package + "' does not exist"};
  package = fs::absolute(package).string();
  World world;
  ApplyScreen(o.pictures);
  world.Open(package, o.world);
  InstallPictureFrontEnds(o.pictures);

  // A GameManager of its own: log open, fields fixed, socket client started and
  // pumped, back key forwarded; no installer. It survives scene loads, as the
  // first scene's does.
  engine::GameObject* manager = engine::GameObject::Create("GameManager");
  manager->DontDestroyOnLoad();
  world.AddGameManager(manager, false);

  script::ScriptState& state = world.Script();
  state.SetSearchPaths({package + "/Lua/?.lua", fs::path(script).parent_path().string() + "/?.lua"});
  try {
    state.RunFile(script, o.args);
  } catch (const script::ScriptFailure& e) {
    std::fprintf(stderr, "%s\n%s\n", e.what(), e.traceback().c_str());
    engine::Application::Quit(1);
  }
  engine::LoopOptions loop;
  loop.virtualClock = o.world.virtualClock;
  loop.maxFrames = o.world.frames;
  return engine::Application::Run(loop);
}

}  // namespace app
