// A raw-socket server on a free 127.0.0.1 port for responses that a real HTTP
// server will not produce (a wrong Content-Length, broken framing). It answers
// every connection by reading the request head, writing a fixed byte string and
// closing the connection.
//
// Thread safety: every member may be called from any thread while it runs.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace testsupport {

class RawHttpServer {
 public:
  // Starts listening; throws std::runtime_error when it cannot.
  explicit RawHttpServer(std::string response);
  // Stops accepting and joins the server thread.
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path) const;
  // Connections answered so far.
  int connections() const { return connections_.load(); }

 private:
  void Run();

  std::string response_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace testsupport
