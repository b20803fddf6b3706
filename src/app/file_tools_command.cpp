// `conch lzma compress|decompress IN OUT` and `conch unzip ARCHIVE DIR`: the
// compression helpers driven from the command line, for content teams.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/file_tools_command.h"
#include "app/run_options.h"
#include "app/world.h"
#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "util/lzma.h"
#include "util/lzma_command.h"

namespace app {
namespace {

class LzmaCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override {
    CLI::App* cmd = root.add_subcommand("lzma", "compress or decompress a file in the LZMA container");
    cmd->add_option("mode", mode_, "compress or decompress")
        ->required()
        ->check(CLI::IsMember({"compress", "decompress"}));
    cmd->add_option("in", in_, "input file")->required();
    cmd->add_option("out", out_, "output file (may be the input file)")->required();
    return cmd;
  }
  int Run() override {
    // The parser has already rejected other words, so anything but "compress" means decompress
    // here.
    return mode_ == "compress" ? util::RunLzmaCompress(in_, out_, std::cerr)
                               : util::RunLzmaDecompress(in_, out_, std::cerr);
  }

 private:
  std::string mode_, in_, out_;
};

// Owns the unzip task in the frame loop.
class TaskOwner : public engine::Component {
 public:
  const char* TypeName() const override { return "UnzipTask"; }
};

// Runs the unzip task inside an engine world of its own. The task is started on a component and
// advances with the frame loop, reports each step through the progress callback, and ends the loop
// through the done callback.
class UnzipCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override {
    CLI::App* cmd = root.add_subcommand("unzip", "extract a zip archive as the unzip tasks do, frame by frame");
    cmd->add_option("archive", archive_, "the archive file, or with --address an address")->required();
    cmd->add_option("dir", dir_, "the folder to extract into")->required();
    cmd->add_option("--password", password_, "password of encrypted entries");
    cmd->add_flag("--address", address_, "fetch the archive through the web request (http(s):// or file://)");
    return cmd;
  }
  int Run() override {
    World world;
    WorldOptions quiet;
    quiet.quiet = true;
    world.InstallEngine(quiet);
    auto* owner = engine::GameObject::Create("unzip")->AddComponent<TaskOwner>();
    // Starts false, so a loop that ends before the task reports gives exit status 1. The done
    // callback writes it by reference, which holds because the loop runs within this function.
    bool ok = false;
    auto done = [&ok](bool result, const std::string& error) {
      ok = result;
      // The space is printed only with an error text: "result true" on success, "result false bad"
      // for the error "bad".
      std::printf("result %s%s%s\n", result ? "true" : "false", error.empty() ? "" : " ", error.c_str());
      // Ends the frame loop; the command's own exit status comes from ok, not from the value
      // passed here.
      engine::Application::Quit(result ? 0 : 1);
    };
    auto progress = [](const std::string& entry, int current, int total) {
      std::printf("progress %s %d/%d\n", entry.c_str(), current, total);
    };
    // Both tasks take the same callbacks and differ only in how archive_ is read: as an address to
    // fetch or as a local file path.
    owner->StartTask(address_ ? util::LZMA::unzip(archive_, dir_, password_, done, progress)
                              : util::LZMA::unzipFile(archive_, dir_, password_, done, progress));
    engine::LoopOptions loop;
    loop.virtualClock = true;
    engine::Application::Run(loop);
    // Output to a pipe or file is buffered in full, so the progress and result lines are pushed
    // out before the command returns.
    std::fflush(stdout);
    return ok ? 0 : 1;
  }

 private:
  std::string archive_, dir_, password_;
  bool address_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeLzmaCommand() { return std::make_unique<LzmaCmd>(); }
std::unique_ptr<Command> MakeUnzipCommand() { return std::make_unique<UnzipCmd>(); }

}  // namespace app
