// `conch run PACKAGE_DIR`: loads the first scene and runs the frame loop until
// Application.Quit or the frame limit; exits with the quit code.
#pragma once

#include <string>

#include "app/picture_front_end.h"
#include "app/run_options.h"

namespace CLI {
class App;
}

namespace app {

struct RunOptions {
  std::string packageDir;
  PictureOptions pictures;  // --screen, --window, --snapshot, --snapshot-every
  bool dev = false;         // the development scene: Main instead of GameManager
  WorldOptions world;
};

CLI::App* AddRunCommand(CLI::App& root, RunOptions& options);

// Returns the exit status; throws UsageError for a bad environment and
// std::runtime_error for a broken first scene.
int RunPackage(const RunOptions& options);

}  // namespace app
