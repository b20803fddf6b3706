/*
 * Answers connections one after another on a single background thread, sending each the same bytes
 * whatever it asked. The thread sleeps in poll on both the listening socket and a pipe; the
 * destructor writes to the pipe to end the loop. A slow client therefore delays those queued
 * behind it, and the destructor too.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

// Reads until the end of the request head, the peer's end, or a 2 s silence.
void ReadHead(int fd) {
  // The head is collected only to find its end, even when the blank line is split between two
  // reads.
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
}

void WriteAll(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace

RawHttpServer::RawHttpServer(std::string response) : response_(std::move(response)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is left at 0 for bind, so the kernel picks one and getsockname writes it back into
  // addr.
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 64) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(wakeFds_, O_CLOEXEC) != 0) {
    const std::string reason = std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    throw std::runtime_error("failed to start the raw test server: " + reason);
  }
  port_ = ntohs(addr.sin_port);
  // The thread starts last because Run uses the descriptors set up above.
  thread_ = std::thread([this] { Run(); });
}

// The descriptors are closed only after the join, as Run may still be polling them.
RawHttpServer::~RawHttpServer() {
  const char stop = 1;
  (void)!write(wakeFds_[1], &stop, 1);
  thread_.join();
  close(listenFd_);
  close(wakeFds_[0]);
  close(wakeFds_[1]);
}

std::string RawHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawHttpServer::Run() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    // Checked before accepting, so a stop takes precedence over waiting connections.
    if (p[1].revents != 0) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ReadHead(fd);
    WriteAll(fd, response_);
    // Ends the response while still receiving: closing with unread input could reset the
    // connection and lose bytes the peer has not read. The drain stops at the peer's end or after
    // 1 s of silence.
    shutdown(fd, SHUT_WR);
    // Let the peer read everything before the socket goes away.
    char sink[1024];
    pollfd c{fd, POLLIN, 0};
    while (poll(&c, 1, 1000) > 0 && recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
    // Counted after the close, so a client may see its response end slightly before the count
    // rises.
    ++connections_;
  }
}

}  // namespace testsupport
