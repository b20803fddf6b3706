// The one set-up of a libcurl transfer, shared by every HTTP client of the shell (the
// engine's web request, the threaded downloader, the resumable downloader and the
// size probe): address and protocols, method, redirects, TLS, timeouts and the
// request headers. A client adds only its own callbacks and, for a POST, its body.
//
// Thread safety: EnsureCurl may be called from any thread; SetUpTransfer and a
// HeaderList belong to the thread that runs the transfer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace engine::http {

// The most redirects any transfer follows before it fails.
inline constexpr long kMaxRedirects = 50;

// The speed floor of every transfer: one that receives less than
// kLowSpeedBytesPerSecond for LowSpeedTime() fails, so a stalled or trickling
// server cannot hold it, while a large body on a slow but steady line completes.
inline constexpr long kLowSpeedBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kLowSpeedTime{30};

// How long transfers set up from now on may stay under the floor (kLowSpeedTime
// unless a test changed it).
std::chrono::seconds LowSpeedTime();
// Tests only: the time of the floor for later transfers; 0 restores kLowSpeedTime.
void SetLowSpeedTimeForTesting(std::chrono::seconds time);

// Calls curl_global_init once for the process, before the first handle is made.
void EnsureCurl();

// The request header list of one transfer; it must outlive the transfer that sends it.
class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList();
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  // Appends one "Name: value" line ("Name:" removes a header libcurl would send).
  void Add(const std::string& line);
  // Drops every line.
  void Clear();
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// What a transfer asks for. Zero durations and sizes leave libcurl's default.
struct TransferSetup {
  std::string url{};
  std::string method = "GET";    // GET, HEAD and POST by name; any other as a custom verb
  bool allowFile = false;        // also file: addresses (redirects go to http and https only)
  bool followRedirects = true;   // up to kMaxRedirects
  bool http10ForHttps = false;   // HTTP/1.0 when the address begins with "https" (any case)
  bool freshConnection = false;  // a new connection, closed after the transfer
  // Kept connections: TCP keep-alive probes, and over TLS a new transfer waits for a
  // connection being opened to the same host rather than opening another, so it can
  // share it when it multiplexes (HTTP/2).
  bool reuseConnection = false;
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds timeout{0};  // the whole transfer
  long receiveBufferSize = 0;
  std::vector<std::string> headers{};  // "Name: value" lines, sent in this order
};

// Sets `easy` up for `setup`: the address, the allowed protocols, the method, the
// redirect policy, TLS with the platform's standard certificate validation (against
// http_settings.h's CA file when one is set), the process's shared name and TLS
// session cache (shared_session.h), the timeouts and the speed floor, no signals, and
// the headers (with "Expect:" so that a body is never held back for a 100 Continue),
// which are kept in `headers`.
void SetUpTransfer(CURL* easy, const TransferSetup& setup, HeaderList& headers);

}  // namespace engine::http
