// HTTP response heads as the downloaders see them: the reader that builds the final
// head (after interim 1xx heads and followed redirects) from header lines as
// libcurl hands them over, and the check that a 206 answers the range asked for.
//
// Thread safety: a reader belongs to one transfer; the rest is pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/status.h"

namespace net {

// The final response's status and headers.
struct ResponseHead {
  long status = 0;
  std::string statusLine;  // "HTTP/1.1 206 Partial Content", cut as engine::LogQuote cuts outside text
  std::vector<std::pair<std::string, std::string>> headers;
  std::int64_t contentLength = -1;  // -1 when absent, malformed, or the body is chunked
  // The last value of a header (name compared without case), or "" when absent.
  std::string Header(std::string_view name) const;
};

class ResponseHeadReader {
 public:
  // `followsRedirects`: a 3xx head with a Location is passed over, as libcurl then
  // follows it.
  explicit ResponseHeadReader(bool followsRedirects) : followsRedirects_(followsRedirects) {}

  // Takes one header line (its line end included or not). Returns true when the
  // line ended the final head, which head() then holds.
  bool Line(std::string_view line);
  const ResponseHead& head() const { return head_; }

 private:
  bool followsRedirects_;
  ResponseHead building_;
  ResponseHead head_;
};

// The response's validator for a later If-Range: a strong ETag, else Last-Modified;
// "" when it has neither.
std::string ValidatorOf(const ResponseHead& head);

// Whether a 206 answers a request for the bytes from `start` on, unencoded: ok when
// it does, else a failure saying why not.
engine::Status CheckPartialResponse(const ResponseHead& head, std::int64_t start);

}  // namespace net
