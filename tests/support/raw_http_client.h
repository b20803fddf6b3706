// A raw-socket HTTP client for tests that must send a request exactly as written
// (encoded or climbing paths that a client library would normalise, a NUL in the
// request line) and see the answer as sent.
//
// Thread safety: the functions hold no state and may be called from any thread.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace testsupport {

struct RawResponse {
  int status = 0;                              // 0 when no status line arrived
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // every byte after the head

  // The header's value, "" when absent.
  std::string Header(const std::string& lowerName) const;
};

// A socket connected to 127.0.0.1:port, owned by the caller; -1 when it cannot connect.
int ConnectLoopback(int port);

// Connects to 127.0.0.1:port, writes `request` as it is, reads until the server
// closes the connection (or `timeout` passes) and parses what came back.
// Throws std::runtime_error when it cannot connect.
RawResponse Exchange(int port, const std::string& request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Exchange of "METHOD target HTTP/1.1" with Host, "Connection: close" and
// `extraHeaders` (each line ending in "\r\n").
RawResponse Request(int port, const std::string& method, const std::string& target,
                    const std::string& extraHeaders = "");

}  // namespace testsupport
