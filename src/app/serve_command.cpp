#include "app/serve_command.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <CLI/CLI.hpp>
#include <httplib.h>
#include <pthread.h>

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

// The file below `root` that a request path names, or empty when it names none
// (a missing file, a folder, or a path that leaves the root).
fs::path Resolve(const fs::path& root, const std::string& requestPath) {
  fs::path relative = fs::path(requestPath).relative_path();
  for (const auto& part : relative)
    if (part == "..") return {};
  std::error_code ec;
  fs::path file = fs::weakly_canonical(root / relative, ec);
  if (ec) return {};
  fs::path rel = file.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return {};
  if (!fs::is_regular_file(file, ec)) return {};
  return file;
}

int RunServe(const ServeOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.contentDir, ec)) throw UsageError{"content directory '" + o.contentDir + "' does not exist"};
  const fs::path root = fs::canonical(o.contentDir);

  // SIGINT and SIGTERM go to one waiting thread, which stops the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.set_keep_alive_max_count(100);
  const double bytesPerSecond = o.rateKiB * 1024.0;
  server.Get(R"(/.*)", [root, bytesPerSecond](const httplib::Request& req, httplib::Response& res) {
    fs::path file = Resolve(root, req.path);
    if (file.empty()) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    std::error_code fe;
    auto size = static_cast<std::size_t>(fs::file_size(file, fe));
    if (fe) {
      res.status = 500;
      res.set_content("cannot read\n", "text/plain");
      return;
    }
    if (size == 0) {  // a provider of no bytes would be sent without a length
      res.set_content("", "application/octet-stream");
      return;
    }
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    auto started = std::chrono::steady_clock::now();
    res.set_content_provider(size, "application/octet-stream",
                             [in, bytesPerSecond, started](std::size_t offset, std::size_t length,
                                                           httplib::DataSink& sink) {
                               char buffer[16 * 1024];
                               in->seekg(static_cast<std::streamoff>(offset));
                               std::size_t sent = 0;
                               while (length > 0) {
                                 if (bytesPerSecond > 0)  // pace: `sent` bytes take sent / rate seconds
                                   std::this_thread::sleep_until(
                                       started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(sent / bytesPerSecond)));
                                 std::size_t n = std::min(length, sizeof buffer);
                                 in->read(buffer, static_cast<std::streamsize>(n));
                                 if (in->gcount() <= 0) return false;
                                 if (!sink.write(buffer, static_cast<std::size_t>(in->gcount()))) return false;
                                 length -= static_cast<std::size_t>(in->gcount());
                                 sent += static_cast<std::size_t>(in->gcount());
                               }
                               return true;
                             });
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::size_t bytes = 0;
    auto length = res.get_header_value("Content-Length");
    if (!length.empty()) bytes = std::strtoull(length.c_str(), nullptr, 10);
    std::printf("%s %s %s %d %zu\n", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(), res.status, bytes);
    std::fflush(stdout);
  });

  int port = o.port;
  if (port == 0) {
    port = server.bind_to_any_port(o.host);
    if (port < 0) throw std::runtime_error("failed to listen on '" + o.host + "': no free port");
  } else if (!server.bind_to_port(o.host, port)) {
    throw std::runtime_error("failed to listen on '" + o.host + ":" + std::to_string(port) + "': the address is in use or not local");
  }
  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  std::printf("serving %s on http://%s:%d\n", root.c_str(), o.host.c_str(), port);
  std::fflush(stdout);
  bool ok = server.listen_after_bind();
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiting thread if the server ended by itself
  stopper.join();
  return ok ? 0 : 1;
}

class ServeCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override {
    CLI::App* cmd = root.add_subcommand("serve", "serve a content server folder over HTTP");
    cmd->add_option("content", o_.contentDir, "the folder to serve")->required();
    cmd->add_option("--port", o_.port, "port (0: a free one)")->check(CLI::Range(0, 65535));
    cmd->add_option("--host", o_.host, "address to listen on");
    cmd->add_option("--rate", o_.rateKiB, "send each response at most this many KiB per second (0: unpaced)")
        ->check(CLI::NonNegativeNumber);
    return cmd;
  }
  int Run() override { return RunServe(o_); }

 private:
  ServeOptions o_;
};

}  // namespace

std::unique_ptr<Command> MakeServeCommand() { return std::make_unique<ServeCmd>(); }

}  // namespace app
