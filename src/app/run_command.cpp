#include "app/run_command.h"

#include <cstdio>
#include <filesystem>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "app/back_key.h"
#include "app/first_scene.h"
#include "engine/application.h"
#include "engine/device.h"
#include "engine/front_end.h"

namespace app {

CLI::App* AddRunCommand(CLI::App& root, RunOptions& o) {
  CLI::App* cmd = root.add_subcommand("run", "run a game package from its first scene");
  cmd->add_option("package", o.packageDir, "the package directory")->required();
  cmd->add_option("--screen", o.screen, "screen size in pixels, WxH (default 1334x750)");
  AddWorldOptions(*cmd, o.world);
  return cmd;
}

int RunPackage(const RunOptions& o) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(o.packageDir, ec)) throw UsageError{"package directory '" + o.packageDir + "' does not exist"};
  std::string package = fs::absolute(o.packageDir).string();
  if (!fs::is_regular_file(package + "/Lua/Main.lua", ec))
    throw UsageError{"package '" + package + "' has no main script Lua/Main.lua"};
  if (!o.screen.empty()) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(o.screen.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0)
      throw UsageError{"--screen takes WxH with two positive numbers, not '" + o.screen + "'"};
    engine::Device().screenWidth = w;
    engine::Device().screenHeight = h;
  }
  PrepareWorld(package, o.world);
  engine::FrontEnd::Install(stdout, isatty(STDOUT_FILENO) != 0);
  StartBackKeyReader();
  LoadFirstScene(package);
  engine::LoopOptions loop;
  loop.virtualClock = o.world.virtualClock;
  loop.maxFrames = o.world.frames;
  return engine::Application::Run(loop);
}

}  // namespace app
