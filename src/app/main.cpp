// The conch command: runs game packages and scripts, and the content tools.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "app/exec_command.h"
#include "app/run_command.h"

int main(int argc, char** argv) {
  CLI::App root("conch: the native shell of a Lua-scripted game", "conch");
  root.require_subcommand(1);
  app::ExecOptions exec;
  app::RunOptions run;
  CLI::App* execCmd = app::AddExecCommand(root, exec);
  CLI::App* runCmd = app::AddRunCommand(root, run);
  try {
    root.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return root.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return root.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "conch: error: %s (see conch --help)\n", e.what());
    return 2;
  }
  try {
    if (execCmd->parsed()) return app::RunExec(exec);
    if (runCmd->parsed()) return app::RunPackage(run);
  } catch (const app::UsageError& e) {
    std::fprintf(stderr, "conch: error: %s\n", e.message.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "conch: error: %s\n", e.what());
    return 1;
  }
  return 2;
}
