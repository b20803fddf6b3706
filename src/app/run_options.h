// Options shared by the commands that run a script world, and the set-up they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace app {

struct WorldOptions {
  std::string dataDir;        // empty: the default data directory
  std::string traceFile;      // empty: no trace
  bool virtualClock = false;
  std::int64_t frames = -1;
  bool quiet = false;
};

// Adds --data, --trace, --virtual-clock, --frames and --quiet to a subcommand.
void AddWorldOptions(CLI::App& cmd, WorldOptions& options);

// A failure of the command line or its environment: printed as one line, exit 2.
struct UsageError {
  std::string message;
};

// Creates the data directory when missing and checks that it is writable; throws
// UsageError otherwise. Returns the absolute path.
std::string PrepareDataDir(const std::string& dir);

// The default data directory for an application identifier:
// $XDG_DATA_HOME/conch/<identifier>, else ~/.local/share/conch/<identifier>.
std::string DefaultDataDir(const std::string& identifier);

// Installs the engine's per-frame hooks (input, log and web-request dispatch), the
// console log and, when asked, the trace. Throws UsageError when the trace file
// cannot be created.
void InstallEngine(const WorldOptions& options);

}  // namespace app
