/*
 * Gives commands that run a script world their shared options and a usable data directory.
 * AddWorldOptions binds each option to a field of the caller's struct, which must outlive parsing,
 * while the two directory functions find a default path and prepare the chosen one, reporting
 * failures as UsageError.
 */
#include "app/run_options.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>
#include <CLI/CLI.hpp>

namespace app {

void AddWorldOptions(CLI::App& cmd, WorldOptions& o) {
  cmd.add_option("--platform", o.platform, "platform kind: android, ios, desktop or editor");
  // One word a time: the words after it stay positionals (the script, its arguments).
  cmd.add_option("--set", o.assignments, "override a setting: name=value (repeatable)")->allow_extra_args(false);
  cmd.add_option("--data", o.dataDir, "data directory (default: $XDG_DATA_HOME/conch/<identifier>)");
  cmd.add_option("--trace", o.traceFile, "write a Chrome trace-event JSON file");
  cmd.add_option("--input", o.inputFile, "play timed input events from a JSON-lines file");
  cmd.add_option("--sdk-events", o.sdkEventsFile, "play timed SDK events from a JSON-lines file");
  cmd.add_flag("--virtual-clock", o.virtualClock, "advance one frame time per frame without sleeping");
  // The check refuses negative input, so the default of -1 can only mean that the option was not
  // given.
  cmd.add_option("--frames", o.frames, "stop after N frames")->check(CLI::NonNegativeNumber);
  cmd.add_flag("--quiet", o.quiet, "do not print \"Log\" records on standard error");
}

std::string PrepareDataDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::absolute(dir, ec);
  if (ec) throw UsageError{"data directory '" + dir + "' is not usable: " + ec.message()};
  // A directory that already exists is no error here, so repeated runs can share one.
  fs::create_directories(path, ec);
  if (ec) throw UsageError{"data directory '" + path.string() + "' cannot be created: " + ec.message()};
  if (!fs::is_directory(path)) throw UsageError{"data directory '" + path.string() + "' is not a directory"};
  if (access(path.c_str(), W_OK) != 0) throw UsageError{"data directory '" + path.string() + "' is not writable"};
  return path.string();
}

std::string DefaultDataDir(const std::string& identifier) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // A variable that is set but empty counts as unset. With neither variable usable the result is
  // relative, "./.local/share/conch/<identifier>", which PrepareDataDir resolves against the
  // working directory.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/conch/" + identifier;
}

}  // namespace app
