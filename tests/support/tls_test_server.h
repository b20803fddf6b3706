// An HTTPS test server on cpp-httplib with a fresh self-signed certificate (made in
// memory when it starts), on a free 127.0.0.1 port. It answers every GET and HEAD
// with one body. Clients that validate certificates the standard way must refuse it.
//
// Thread safety: every member may be called from any thread while it runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

class TlsTestServer {
 public:
  // Starts listening; throws std::runtime_error when it cannot.
  explicit TlsTestServer(std::string body);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const;
  // "https://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path) const;
  // Requests that got past the TLS handshake.
  int requests() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
