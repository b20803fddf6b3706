// The engine's web request: one HTTP(S), "file://" or scheme-reader (e.g. "jar:")
// request whose response body goes to a pluggable download handler.
//
// Transfers run on one engine thread (libcurl's multi interface) that honours the
// per-host connection limit of engine/http_settings.h and follows up to 32 HTTP(S)
// redirects (never to another scheme). Server certificates are validated by
// libcurl's defaults. Nothing a transfer produces is seen on the main thread until
// DispatchWebRequests hands it over: handler hooks run there, and isDone() turns
// true there, after the last block and CompleteContent.
//
// Thread safety: WebRequest, WebForm and DispatchWebRequests belong to the main
// thread. ShutdownWebRequests is called once at exit, on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/http/web_request_handler.h"

namespace engine {

namespace webrequest_internal {
struct Transfer;
}

// A form sent as "application/x-www-form-urlencoded", fields in the order added.
class WebForm {
 public:
  void AddField(std::string name, std::string value);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  // "name=value&name=value" with names and values percent-encoded.
  std::string Encode() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

class WebRequest {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Requests not yet sent. The caller owns them.
  static std::unique_ptr<WebRequest> Get(std::string url);
  static std::unique_ptr<WebRequest> Head(std::string url);
  static std::unique_ptr<WebRequest> Post(std::string url, const WebForm& form);

  WebRequest(std::string method, std::string url);
  // Aborts the request if it is still running; no hook runs after this.
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Adds a request header; only before Send.
  void SetRequestHeader(std::string name, std::string value);
  // Sets the request body and its content type; only before Send.
  void SetUploadData(std::string body, std::string contentType);
  // Replaces the download handler (a DownloadHandlerBuffer by default); only before
  // Send. A null handler discards the body.
  void set_downloadHandler(std::unique_ptr<DownloadHandler> handler);
  // Ends the whole request with a network error after `seconds` (0: no limit, the
  // default); only before Send.
  void set_timeout(int seconds);

  // Starts the transfer. Throws std::logic_error when the request was sent before.
  void Send();
  // Ends a running request at once: isDone() turns true with a network error
  // "Request aborted". Does nothing once done.
  void Abort();

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  bool isDone() const { return done_; }
  // True once done with a response code of 400 or more.
  bool isHttpError() const { return httpError_; }
  // True once done without a response: connection, transfer, read or handler failure.
  bool isNetworkError() const { return networkError_; }
  // The failure text once done ("HTTP/1.1 404 Not Found", a transport error, ...;
  // a server's status line cut as engine::LogQuote cuts outside text); empty on success.
  const std::string& error() const { return error_; }
  // The final response's status code; 0 before the response and for non-HTTP schemes.
  long responseCode() const { return responseCode_; }
  // Body bytes handed to the download handler so far.
  std::uint64_t downloadedBytes() const { return downloadedBytes_; }
  // The length the response announced, -1 when none (yet).
  std::int64_t contentLength() const { return contentLength_; }
  // The final response's headers in arrival order.
  const Headers& GetResponseHeaders() const { return responseHeaders_; }
  // The last value of a response header (name compared without case), or nullopt.
  std::optional<std::string> GetResponseHeader(std::string_view name) const;
  // The download handler (owned by this request), or null.
  DownloadHandler* downloadHandler() const { return handler_.get(); }
  // The handler's kept body as text, or nullopt when it keeps none.
  std::optional<std::string> text() const;

 private:
  friend void DispatchWebRequests();
  void Pump();
  void Finish(bool networkError, bool httpError, std::string error);

  std::string method_;
  std::string url_;
  std::vector<std::string> requestHeaders_;
  std::string body_;
  bool hasBody_ = false;
  int timeoutSeconds_ = 0;
  std::unique_ptr<DownloadHandler> handler_;
  std::shared_ptr<webrequest_internal::Transfer> transfer_;

  bool sent_ = false;
  bool headSeen_ = false;
  bool done_ = false;
  bool httpError_ = false;
  bool networkError_ = false;
  std::string error_;
  long responseCode_ = 0;
  std::uint64_t downloadedBytes_ = 0;
  std::int64_t contentLength_ = -1;
  Headers responseHeaders_;
};

// Hands every running request's news (response, blocks, end) to its handler and
// marks finished requests done. The frame loop calls it once per frame.
void DispatchWebRequests();

// Aborts every transfer and joins the engine's request thread. Requests still
// running end with a network error at the next DispatchWebRequests. A later Send
// starts the thread again.
void ShutdownWebRequests();

}  // namespace engine
