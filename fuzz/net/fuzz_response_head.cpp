// Fuzzes the reading of response heads and the check of a partial response: header
// lines of any content and framing (interim heads, redirects, repeated and odd
// headers, lengths of any size), and the range start the 206 is checked against.
// The length must be -1 or a number the header spelled, and a head the check
// accepts must start exactly at the asked byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/response_head.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  net::ResponseHeadReader reader(in.ConsumeBool());
  const std::int64_t start = in.ConsumeIntegral<std::int64_t>();
  std::string text = in.ConsumeRemainingBytesAsString();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (reader.Line(std::string_view(text).substr(at, end - at))) {
      const net::ResponseHead& head = reader.head();
      Check(head.status >= 200 && head.status <= 999);
      Check(head.contentLength >= -1);
      if (head.contentLength >= 0)
        Check(std::to_string(head.contentLength).size() <= head.Header("Content-Length").size());
      if (net::CheckPartialResponse(head, start).ok()) {
        Check(head.Header("Content-Range").rfind("bytes " + std::to_string(start) + "-", 0) == 0);
      }
    }
    at = end;
  }
  return 0;
}
