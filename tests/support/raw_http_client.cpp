/*
 * Sends a request's bytes untouched over a fresh loopback connection, collects whatever comes back
 * until the peer closes or time runs out, and only then splits it into status, headers and body.
 * The body is left as it came, so chunk framing stays in it. Each exchange opens and closes its
 * own socket.
 */
#include "support/raw_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testsupport {

std::string RawResponse::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

RawResponse Exchange(int port, const std::string& request, std::chrono::milliseconds timeout) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) throw std::runtime_error("failed to connect to port " + std::to_string(port));
  // send may take only part of the request, so the loop goes on from what was accepted. A failed
  // send still falls through to reading, since the server may have answered before closing.
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[16384];
  for (;;) {
    // The timeout covers the whole read: each poll gets only what is left, so a server trickling
    // bytes cannot extend it.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);

  RawResponse r;
  const std::size_t end = raw.find("\r\n\r\n");
  // Without a complete head the result keeps status 0 and drops the bytes received.
  if (raw.rfind("HTTP/", 0) != 0 || end == std::string::npos) return r;
  const std::size_t space = raw.find(' ');
  // In "HTTP/1.1 200 OK" the first space is at index 8, so atoi starts at 9 and stops after 200.
  r.status = std::atoi(raw.c_str() + space + 1);
  std::size_t line = raw.find("\r\n") + 2;
  while (line < end) {
    const std::size_t next = raw.find("\r\n", line);
    const std::string header = raw.substr(line, next - line);
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos) {
      std::string name = header.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t v = colon + 1;
      while (v < header.size() && header[v] == ' ') ++v;
      // A repeated header overwrites the earlier one, so the last value wins.
      r.headers[name] = header.substr(v);
    }
    line = next + 2;
  }
  r.body = raw.substr(end + 4);
  return r;
}

// "Connection: close" asks the server to end the connection, which lets Exchange finish before its
// timeout.
RawResponse Request(int port, const std::string& method, const std::string& target, const std::string& extraHeaders) {
  return Exchange(
      port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
}

}  // namespace testsupport
