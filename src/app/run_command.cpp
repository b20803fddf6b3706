/*
 * Adds the run subcommand and carries it out: the package is checked and turned into an address,
 * the world is opened on it, the front ends and the back key reader are started, a scene is set up
 * and the frame loop supplies the exit status. A directory and an .apk file share this path and
 * differ in the address and in where modules come from, since an .apk file brings its own module
 * source and a directory passes none. Either is refused with UsageError before the world is opened
 * when its Lua/Main.lua is not found.
 */
#include "app/run_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <unistd.h>
#include <CLI/CLI.hpp>

#include "app/back_key.h"
#include "app/first_scene.h"
#include "app/terminal_front_end.h"
#include "app/world.h"
#include "dev/main_entry.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/http/web_request_jar.h"

namespace app {

CLI::App* AddRunCommand(CLI::App& root, RunOptions& o) {
  CLI::App* cmd = root.add_subcommand("run", "run a game package from its first scene");
  cmd->add_option("package", o.packageDir, "the package directory, or an application package (.apk) on android")
      ->required();
  cmd->add_flag("--dev", o.dev, "start the development scene (Main: no installer, scripts from the package)");
  AddWorldOptions(*cmd, o.world);
  AddPictureOptions(*cmd, o.pictures);
  return cmd;
}

namespace {

// The text of an entry of an application package, or nothing when it has none.
std::optional<std::string> ReadJarEntry(const std::string& address) {
  // An exception while opening or reading counts as no entry, and text read before the failure is
  // dropped.
  try {
    std::unique_ptr<engine::SchemeStream> in = engine::OpenJarStream(address);
    std::string text;
    std::uint8_t block[16384];
    while (std::size_t n = in->Read(block, sizeof block)) text.append(reinterpret_cast<const char*>(block), n);
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An application package (a zip holding "assets/..."), run on the android kind:
// the package directory is its "jar:file://APK!/assets" address, and the scripts
// come from its "assets/Lua" folder.
bool IsApplicationPackage(const RunOptions& o) {
  std::error_code ec;
  // The suffix is matched in lower case only. A directory named "x.apk" is not a regular file, so
  // RunPackage treats it as a package directory.
  return o.packageDir.ends_with(".apk") && std::filesystem::is_regular_file(o.packageDir, ec);
}

// Serves modules out of the application package's "assets/Lua" folder.
script::ModuleSource ScriptsOf(const std::string& package) {
  // The lambda keeps its own copy of the address because it is called after this function has
  // returned. Module "ui.Login" is read from the entry "/Lua/ui/Login.lua" below that address.
  return [package](const std::string& module) {
    std::string file = module;
    std::replace(file.begin(), file.end(), '.', '/');
    return ReadJarEntry(package + "/Lua/" + file + ".lua");
  };
}

}  // namespace

int RunPackage(const RunOptions& o) {
  namespace fs = std::filesystem;
  World world;
  std::error_code ec;
  const bool apk = IsApplicationPackage(o);
  std::string package;
  if (apk) {
    if (o.world.platform != "android")
      throw UsageError{"application package '" + o.packageDir + "' runs only with --platform android"};
    package = "jar:file://" + fs::absolute(o.packageDir).lexically_normal().string() + "!/assets";
    if (!ReadJarEntry(package + "/Lua/Main.lua"))
      throw UsageError{"application package '" + o.packageDir + "' has no main script assets/Lua/Main.lua"};
  } else {
    if (!fs::is_directory(o.packageDir, ec))
      throw UsageError{"package directory '" + o.packageDir + "' does not exist"};
    package = fs::absolute(o.packageDir).string();
    if (!fs::is_regular_file(package + "/Lua/Main.lua", ec))
      throw UsageError{"package '" + package + "' has no main script Lua/Main.lua"};
  }
  ApplyScreen(o.pictures);
  world.Open(package, o.world, apk ? ScriptsOf(package) : nullptr);
  app::FrontEnd::Install(stdout, isatty(STDOUT_FILENO) != 0);
  InstallPictureFrontEnds(o.pictures);
  StartBackKeyReader();
  if (o.dev)
    engine::GameObject::Create("Main")->AddComponent<dev::Main>();
  else
    LoadFirstScene(package, world);
  engine::LoopOptions loop;
  loop.virtualClock = o.world.virtualClock;
  loop.maxFrames = o.world.frames;
  return engine::Application::Run(loop);
}

}  // namespace app
