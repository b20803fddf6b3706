// `conch exec FILE.lua`: a script world without the installer.
#pragma once

#include <string>
#include <vector>

#include "app/picture_front_end.h"
#include "app/run_options.h"

namespace CLI {
class App;
}

namespace app {

struct ExecOptions {
  std::string file;
  std::string packageDir;
  std::vector<std::string> args;
  PictureOptions pictures;  // --screen, --window, --snapshot, --snapshot-every
  WorldOptions world;
};

// Adds the exec subcommand; its callback stores the options. Options go before the
// script: every word after it is one of the script's arguments.
CLI::App* AddExecCommand(CLI::App& root, ExecOptions& options);

// Runs the script and the frame loop; returns the exit status (the quit code, 1
// when the main chunk fails). Throws UsageError for a bad environment.
int RunExec(const ExecOptions& options);

}  // namespace app
