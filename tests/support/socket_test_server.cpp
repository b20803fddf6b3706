/*
 * Plays the server end of one TCP conversation from the calling thread. The constructor binds,
 * listens and records the port; accept then puts a connection into the single client descriptor
 * that the read, write, wait and close calls share. Setup and write failures throw with the errno
 * text, while accept, read and waitClientClosed report through what they return. Without a client
 * the descriptor is -1, which poll ignores, so read waits out its timeout and returns nothing.
 */
#include "support/socket_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace net::testing {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("failed to " + what + ": " + std::strerror(errno));
}

// Binds a new stream socket to the loopback address of `family`, port 0.
int BindLoopback(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("create 'loopback socket'");
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int rc;
  if (family == AF_INET6) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0) {
    // close may overwrite errno, so the bind error is carried across it for the message Fail
    // builds.
    int err = errno;
    ::close(fd);
    errno = err;
    Fail("bind 'loopback'");
  }
  return fd;
}

// Binding to port 0 lets the kernel choose, so the real port has to be read back from the socket.
int PortOf(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// The time left is worked out anew on each turn, so an interrupted poll does not extend the wait.
// duration_cast truncates toward zero: a deadline passed by less than 1 ms counts as 0, and poll
// still checks once. End of stream also counts as readable; the caller's recv tells the
// difference.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, int(left.count()));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

}  // namespace

LoopbackServer::LoopbackServer(int family, int backlog, int receiveBuffer) : receiveBuffer_(receiveBuffer) {
  listener_ = BindLoopback(family);
  // Set before listen because accepted sockets inherit the size and TCP settles its window scale
  // during the handshake.
  if (receiveBuffer_ > 0) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
  if (::listen(listener_, backlog) != 0) {
    ::close(listener_);
    Fail("listen 'loopback'");
  }
  port_ = PortOf(listener_);
}

LoopbackServer::~LoopbackServer() {
  if (client_ >= 0) ::close(client_);
  ::close(listener_);
}

bool LoopbackServer::accept(std::chrono::milliseconds timeout) {
  if (!WaitReadable(listener_, std::chrono::steady_clock::now() + timeout)) return false;
  int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  // The previous client is dropped only once a new one has arrived; a timeout leaves it connected.
  if (client_ >= 0) ::close(client_);
  client_ = fd;
  return true;
}

void LoopbackServer::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the test process.
    ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write 'test client'");
    }
    done += std::size_t(n);
  }
}

std::vector<std::uint8_t> LoopbackServer::read(std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> got(count);
  std::size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (done < count && WaitReadable(client_, deadline)) {
    ssize_t n = ::recv(client_, got.data() + done, count - done, 0);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  got.resize(done);
  return got;
}

bool LoopbackServer::waitClientClosed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::uint8_t scratch[4096];
  while (WaitReadable(client_, deadline)) {
    ssize_t n = ::recv(client_, scratch, sizeof scratch, 0);
    if (n == 0) return true;
    // A reset counts as closed too; other receive errors do not.
    if (n < 0) return errno == ECONNRESET;
  }
  return false;
}

void LoopbackServer::closeClient() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
}

void LoopbackServer::resetClient() {
  if (client_ < 0) return;
  // Linger on with 0 seconds makes the following close discard unsent data and send RST.
  linger l{1, 0};
  ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  closeClient();
}

bool HaveIpv6Loopback() {
  try {
    ::close(BindLoopback(AF_INET6));
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace net::testing
