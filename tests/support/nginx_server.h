// An nginx fixture: runs /usr/sbin/nginx in the foreground, without root-owned
// paths or a system service, serving one folder on 127.0.0.1, over plain HTTP or
// over TLS with HTTP/2 (a certificate the test gives, e.g. from MakeSelfSignedCert).
// Every request is logged as "<connection serial> <status> <uri> <body bytes sent>"
// (ConnectionsSeen, BytesSent). The fixture binds the
// listening socket (port 0, non-blocking as nginx's own sockets are) and hands it to
// nginx, so no other program can take the port. The configuration, pid file, logs and
// temporary folders live in a work folder that the test gives. The destructor stops
// nginx and waits for it.
//
// Thread safety: construct and destroy on one thread; the accessors may be called
// from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace testsupport {

// A self-signed certificate for 127.0.0.1 made with the openssl tool, written as
// PEM files into `dir` ("cert.pem", "key.pem"). Throws std::runtime_error when the
// tool fails.
struct CertFiles {
  std::filesystem::path cert, key;
};
CertFiles MakeSelfSignedCert(const std::filesystem::path& dir);

class NginxServer {
 public:
  struct Tls {
    CertFiles files;
    bool http2 = true;
  };

  // Serves `root` (files as they are, Range and If-Range included). `serverConfig`
  // is added inside the server block, `httpConfig` inside the http block (before the
  // server). Throws std::runtime_error, with the tail of nginx's error log, when
  // nginx cannot start.
  NginxServer(const std::filesystem::path& root, const std::filesystem::path& workDir,
              const std::string& serverConfig = {}, const std::string& httpConfig = {});
  // The same over TLS with `tls`'s certificate (and HTTP/2 when it says so).
  NginxServer(const std::filesystem::path& root, const std::filesystem::path& workDir, const Tls& tls,
              const std::string& serverConfig = {}, const std::string& httpConfig = {});
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https with TLS) followed by `path`.
  std::string Url(std::string_view path) const;
  // The distinct client connections of the requests logged so far from the
  // `fromRequest`-th on (nginx writes its log line when a response ends).
  int ConnectionsSeen(int fromRequest = 0) const;
  // Requests logged so far.
  int RequestsSeen() const;
  // The body bytes sent for the requests logged from the `fromRequest`-th on.
  std::int64_t BytesSent(int fromRequest = 0) const;

 private:
  // Runs nginx on the listening socket; false when it does not come up.
  bool Start(const std::filesystem::path& root, const std::string& serverConfig, const std::string& httpConfig);
  void Launch(const std::filesystem::path& root, const std::string& serverConfig, const std::string& httpConfig);
  void Stop();

  std::filesystem::path work_;
  std::string tlsConfig_;  // the listen flags and certificate lines; empty: plain HTTP
  int listenFd_ = -1;      // held for the server's life, so its port stays taken
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
