// A loopback port that refuses connections, for tests of what a client does when
// nothing listens.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// A port on 127.0.0.1 that refuses every connection for the life of the object. Its
// socket is bound (the kernel picks the port) and never listens, so no other program
// can take the port while a test counts on it being closed.
class ClosedPort {
 public:
  // Throws std::runtime_error when no socket can be bound.
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path = "") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
