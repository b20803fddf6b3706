// Options shared by the commands that run a script world, and the checks of their
// environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"

namespace CLI {
class App;
}

namespace app {

struct WorldOptions {
  std::string platform;                  // empty: the setting's value
  std::vector<std::string> assignments;  // --set name=value
  std::string dataDir;                   // empty: the default data directory
  std::string traceFile;                 // empty: no trace
  std::string inputFile;                 // empty: no timed input events
  std::string sdkEventsFile;             // empty: no timed SDK events
  bool virtualClock = false;
  std::int64_t frames = -1;
  bool quiet = false;
};

// Adds --platform, --set, --data, --trace, --input, --sdk-events, --virtual-clock,
// --frames and --quiet.
void AddWorldOptions(CLI::App& cmd, WorldOptions& options);

// A failure of the command line or its environment: printed as one line, exit 2.
class UsageError : public engine::Error {
 public:
  using engine::Error::Error;
};

// Creates the data directory when missing and checks that it is writable; throws
// UsageError otherwise. Returns the absolute path.
std::string PrepareDataDir(const std::string& dir);

// The default data directory for an application identifier:
// $XDG_DATA_HOME/conch/<identifier>, else ~/.local/share/conch/<identifier>.
std::string DefaultDataDir(const std::string& identifier);

}  // namespace app
