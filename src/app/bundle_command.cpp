/*
 * Hands the two folders from the command line to resources::BuildBundles and prints one line for
 * each bundle it returns, then one for the manifest.
 */
#include "app/bundle_command.h"

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "resources/bundle_builder.h"

namespace app {
namespace {

class BundleCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override {
    CLI::App* cmd = root.add_subcommand("bundle", "build bundle files and the manifest bundle from descriptions");
    // CLI11 keeps references to source_ and out_ and fills them while parsing, so this object must
    // outlive the parse.
    cmd->add_option("source", source_, "folder with *.bundle.json descriptions")->required();
    cmd->add_option("out", out_, "folder the bundle files are written to")->required();
    return cmd;
  }
  int Run() override {
    for (const resources::BuiltBundle& b : resources::BuildBundles(source_, out_))
      std::printf("%s -> %s (%zu assets, %zu scenes)\n", b.name.c_str(), b.fileName.c_str(), b.assets, b.scenes);
    std::printf("manifest -> ABWorld\n");
    return 0;
  }

 private:
  std::string source_, out_;
};

}  // namespace

std::unique_ptr<Command> MakeBundleCommand() { return std::make_unique<BundleCmd>(); }

}  // namespace app
