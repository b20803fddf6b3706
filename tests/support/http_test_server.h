// A test HTTP server on cpp-httplib, listening on a free 127.0.0.1 port for the life
// of the object. It serves the routes a test gives it (GET, HEAD and POST) with
// byte ranges, If-Range, gzip or deflate coding, fixed statuses, chunked bodies
// without a length, delays, stalls, pacing and connections cut mid-body, and it
// records every request for assertions.
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

enum class Encoding { Identity, Gzip, Deflate };

// What one path answers.
struct Route {
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  std::string body{};  // the identity representation
  // Any other status is answered as is, with `body`, ignoring ranges and coding.
  int status = 200;
  std::string location{};  // sent as Location with a status other than 200
  // Coded when the request's Accept-Encoding names the coding; a coded response
  // ignores ranges and is a 200 with the whole coded body.
  Encoding encoding = Encoding::Identity;
  bool ranges = true;                  // false: a range request gets 200 and the whole body
  bool rejectRanges = false;           // true: any range request gets 416
  bool omitLength = false;             // chunked body, no Content-Length
  std::string etag{};                  // sent as ETag when set; If-Range is compared with it
  std::string lastModified{};          // sent as Last-Modified when set; If-Range too
  std::chrono::milliseconds delay{0};  // wait before the response head
  std::size_t cutAfter = kNever;       // close the connection after this many body bytes
  std::size_t stallAfter = kNever;     // after this many body bytes, pause for stallFor
  std::chrono::milliseconds stallFor{0};
  std::size_t chunkSize = 64 << 10;            // body written in pieces of this size...
  std::chrono::milliseconds chunkInterval{0};  // ...with this pause between them
  // A lying or endless server: > 0 announces this Content-Length and sends `body`
  // over and over up to it; `endless` sends it over and over, chunked, until the
  // client goes. Both ignore ranges, coding, stalls and cuts.
  std::uint64_t announcedLength = 0;
  bool endless = false;
};

// One request as the server saw it.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;
  // The value of a header (name compared without case), or "" when absent.
  std::string Header(std::string_view name) const;
};

class TestHttpServer {
 public:
  // Starts listening; throws std::runtime_error when it cannot.
  TestHttpServer();
  // Wakes any delayed or stalled response and stops the server.
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path) const;

  // Sets what `path` answers; unknown paths answer 404.
  void Serve(const std::string& path, Route route);
  // Called for every request before it is answered (so it may Serve a new route).
  void OnRequest(std::function<void(const RecordedRequest&)> hook);

  // Requests seen with this method ("GET", "HEAD", "POST") and path.
  int Count(std::string_view method, std::string_view path) const;
  // Every request so far, in arrival order.
  std::vector<RecordedRequest> Requests() const;
  // The most requests that were being answered at the same time.
  int PeakConcurrent() const;

  struct State;  // internal

 private:
  std::shared_ptr<State> state_;
};

// The bytes of `data` as a gzip (RFC 1952) or zlib (RFC 1950) stream.
std::string GzipCompress(std::string_view data);
std::string ZlibCompress(std::string_view data);

}  // namespace testsupport
