// Runs `conch serve DIR --port 0` as a child process for end-to-end tests and
// benchmarks: waits for its "serving ... on http://HOST:PORT" line, keeps what it
// prints (the access lines) in a file, and stops it with SIGTERM when destroyed.
//
// Thread safety: construct and destroy on one thread; the accessors may be called
// from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class ServeProcess {
 public:
  // Starts `launcher... binary serve root --port 0 extra...` (a launcher such as
  // prlimit runs the server under other limits), printing to `output`. Throws
  // std::runtime_error, with what it printed, when it exits or does not listen
  // within 10 seconds.
  ServeProcess(const std::string& binary, const std::filesystem::path& root, const std::filesystem::path& output,
               const std::vector<std::string>& extra = {}, const std::vector<std::string>& launcher = {});
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path) const;
  // Everything printed so far.
  std::string Output() const;
  // Sends SIGTERM and waits; returns the exit status (128 + signal when killed).
  int Stop();

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
