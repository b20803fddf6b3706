#include "app/serve_command.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include "app/content_server.h"
#include "app/run_options.h"

namespace app {
namespace {

namespace fs = std::filesystem;

struct ServeOptions {
  std::string contentDir;
  int port = 9527;
  std::string host = "127.0.0.1";
  int rateKiB = 0;  // per response; 0: unpaced
};

constexpr int kMaxRateKiB = 1 << 20;  // 1 GiB/s

// Raises the soft limit on open files to the hard one, so each connection the
// server can hold costs it one descriptor of a limit as large as it may have.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

int RunServe(const ServeOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.contentDir, ec)) throw UsageError{"content directory '" + o.contentDir + "' does not exist"};
  RaiseOpenFileLimit();

  // SIGINT and SIGTERM are taken by sigwait below, on this thread, once the server runs.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  ContentServer server({.root = o.contentDir,
                        .host = o.host,
                        .port = o.port,
                        .bytesPerSecond = o.rateKiB * 1024.0,
                        .accessLog = stdout});
  const bool v6 = o.host.find(':') != std::string::npos;
  std::printf("serving %s on http://%s%s%s:%d\n", fs::canonical(o.contentDir).c_str(), v6 ? "[" : "", o.host.c_str(),
              v6 ? "]" : "", server.port());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  // The server stops within a second whatever its threads are doing.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    _exit(0);
  }).detach();
  return 0;
}

class ServeCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override {
    CLI::App* cmd = root.add_subcommand("serve", "serve a content server folder over HTTP");
    cmd->add_option("content", o_.contentDir, "the folder to serve")->required();
    cmd->add_option("--port", o_.port, "port (0: a free one)")->check(CLI::Range(0, 65535));
    cmd->add_option("--host", o_.host, "address to listen on");
    cmd->add_option("--rate", o_.rateKiB, "send each response at most this many KiB per second (0: unpaced)")
        ->check(CLI::Range(0, kMaxRateKiB));
    return cmd;
  }
  int Run() override { return RunServe(o_); }

 private:
  // The parser holds references to these fields, so the command object must outlive parsing.
  ServeOptions o_;
};

}  // namespace

std::unique_ptr<Command> MakeServeCommand() { return std::make_unique<ServeCmd>(); }

}  // namespace app
