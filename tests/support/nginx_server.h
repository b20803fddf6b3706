// An nginx fixture: runs /usr/sbin/nginx in the foreground, without root-owned
// paths or a system service, serving one folder on 127.0.0.1. The fixture binds the
// listening socket (port 0, non-blocking as nginx's own sockets are) and hands it to
// nginx, so no other program can take the port. The configuration, pid file, logs and
// temporary folders live in a work folder that the test gives. The destructor stops
// nginx and waits for it.
//
// Thread safety: construct and destroy on one thread; the accessors may be called
// from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace testsupport {

class NginxServer {
 public:
  // Serves `root` (files as they are, Range and If-Range included). `serverConfig`
  // is added inside the server block, `httpConfig` inside the http block (before the
  // server). Throws std::runtime_error, with the tail of nginx's error log, when
  // nginx cannot start.
  NginxServer(const std::filesystem::path& root, const std::filesystem::path& workDir,
              const std::string& serverConfig = {}, const std::string& httpConfig = {});
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path) const;

 private:
  // Runs nginx on the listening socket; false when it does not come up.
  bool Start(const std::filesystem::path& root, const std::string& serverConfig, const std::string& httpConfig);
  void Stop();

  std::filesystem::path work_;
  int listenFd_ = -1;  // held for the server's life, so its port stays taken
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
