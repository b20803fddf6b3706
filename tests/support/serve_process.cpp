#include "support/serve_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/files.h"
#include "support/wait.h"

extern char** environ;

namespace testsupport {

ServeProcess::ServeProcess(const std::string& binary, const std::filesystem::path& root,
                           const std::filesystem::path& output, const std::vector<std::string>& extra,
                           const std::vector<std::string>& launcher)
    : output_(output) {
  std::vector<std::string> args = launcher;
  args.insert(args.end(), {binary, "serve", root.string(), "--port", "0"});
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("failed to start '" + args[0] + "': " + std::to_string(rc));

  // The host is a name, an IPv4 address or a bracketed IPv6 address.
  const std::regex serving(R"(serving .* on http://(\[[0-9a-fA-F:.]+\]|[^:\s\[\]]+):(\d+)\n)");
  bool exited = false;
  const bool reported = WaitFor([&] {
    std::smatch m;
    const std::string text = Output();
    if (std::regex_search(text, m, serving)) {
      port_ = std::stoi(m[2]);
      return true;
    }
    int status = 0;
    exited = waitpid(pid_, &status, WNOHANG) == pid_;
    return exited;
  });
  if (exited) {
    pid_ = -1;
    throw std::runtime_error("conch serve exited: " + Output());
  }
  if (reported) return;
  Stop();
  throw std::runtime_error("conch serve did not listen: " + Output());
}

ServeProcess::~ServeProcess() { Stop(); }

std::string ServeProcess::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string ServeProcess::Output() const { return ReadFile(output_); }

int ServeProcess::Stop() {
  // Makes a repeated call harmless, such as the destructor's after an explicit Stop; it returns
  // -1.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
