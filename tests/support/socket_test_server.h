// A one-client TCP server on the loopback interface for the socket client's
// tests and benchmarks: listens on 127.0.0.1 or ::1 with a kernel-chosen port
// and is driven from the test's own thread with blocking calls that time out.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace net::testing {

class LoopbackServer {
 public:
  // Listens on 127.0.0.1 (AF_INET) or ::1 (AF_INET6). Throws std::runtime_error
  // when the address cannot be bound (for example, no ::1 on the machine).
  // A positive receiveBuffer sets the accepted sockets' SO_RCVBUF.
  explicit LoopbackServer(int family, int backlog = 8, int receiveBuffer = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }

  // Accepts the next client, closing the previous one. False on timeout.
  bool accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Writes every byte to the client (blocking).
  void write(std::span<const std::uint8_t> bytes);

  // Reads until `count` bytes came, the client closed, or the timeout passed;
  // returns what came.
  std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // True when the client closed its side (end of stream) within the timeout;
  // bytes that arrive first are discarded.
  bool waitClientClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Closes the accepted client (orderly end of stream).
  void closeClient();

  // Closes the client with a reset (RST instead of FIN).
  void resetClient();

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
  int receiveBuffer_ = 0;
};

// True when the machine can bind ::1.
bool HaveIpv6Loopback();

}  // namespace net::testing
