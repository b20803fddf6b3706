// A subcommand of conch: adds itself to the command line and runs when chosen.
#pragma once

#include <memory>
#include <vector>

namespace CLI {
class App;
}

namespace app {

class Command {
 public:
  virtual ~Command() = default;
  // Adds the subcommand and its options to the root; returns the subcommand.
  virtual CLI::App* Add(CLI::App& root) = 0;
  // Runs the chosen subcommand; returns the exit status. May throw UsageError
  // (exit 2) or std::exception (exit 1).
  virtual int Run() = 0;
};

// Every subcommand of conch, in the order `conch --help` lists them.
std::vector<std::unique_ptr<Command>> AllCommands();

}  // namespace app
