/*
 * Builds the list of subcommands. Two adapters wrap the free functions of run and exec in the
 * Command interface, each holding the options struct shared by its Add and Run; the other commands
 * come from their own factories.
 */
#include <CLI/CLI.hpp>

#include "app/bundle_command.h"
#include "app/command.h"
#include "app/exec_command.h"
#include "app/file_tools_command.h"
#include "app/publish_command.h"
#include "app/run_command.h"
#include "app/serve_command.h"

namespace app {
namespace {

class RunCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override { return AddRunCommand(root, options_); }
  int Run() override { return RunPackage(options_); }

 private:
  RunOptions options_;
};

class ExecCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override { return AddExecCommand(root, options_); }
  int Run() override { return RunExec(options_); }

 private:
  // A member, not a local of Add: AddExecCommand binds the options to its fields, which are
  // written later, during parsing.
  ExecOptions options_;
};

}  // namespace

// One line per subcommand.
std::vector<std::unique_ptr<Command>> AllCommands() {
  std::vector<std::unique_ptr<Command>> list;
  list.push_back(std::make_unique<RunCmd>());
  list.push_back(std::make_unique<ExecCmd>());
  list.push_back(MakeBundleCommand());
  list.push_back(MakeLzmaCommand());
  list.push_back(MakeUnzipCommand());
  list.push_back(MakePublishCommand());
  list.push_back(MakeServeCommand());
  return list;
}

}  // namespace app
