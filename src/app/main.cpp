// The conch command: runs game packages and scripts, and the content tools.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "app/command.h"
#include "app/run_options.h"
#include "components/template_components.h"

int main(int argc, char** argv) {
  components::AddTemplateComponents();
  CLI::App root("conch: the native shell of a Lua-scripted game", "conch");
  root.require_subcommand(1);
  auto commands = app::AllCommands();
  // subs[i] is the parser entry of commands[i]; the dispatch below relies on both lists keeping
  // the same order.
  std::vector<CLI::App*> subs;
  for (auto& c : commands) subs.push_back(c->Add(root));
  try {
    root.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help requests derive from ParseError in CLI11, so they must be caught before it; otherwise
    // --help would print an error and return 2.
    return root.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return root.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "conch: error: %s (see conch --help)\n", e.what());
    return 2;
  }
  try {
    for (std::size_t i = 0; i < commands.size(); ++i)
      if (subs[i]->parsed()) return commands[i]->Run();
  } catch (const app::UsageError& e) {
    // Option values rejected only once a command runs also exit with 2, while other failures exit
    // with 1.
    std::fprintf(stderr, "conch: error: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "conch: error: %s\n", e.what());
    return 1;
  }
  return 2;
}
