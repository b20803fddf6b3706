// Decoding of a resumable download's body by its Content-Encoding while it is
// written: gzip (RFC 1952, members one after another) and deflate, which HTTP sends
// as a zlib stream (RFC 1950). An identity body comes out as it arrives, a chunk in
// one block; decoded bytes come out in blocks of at most kBlockSize.
//
// Thread safety: one decoder per transfer, used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "engine/core/status.h"

namespace net {

class BodyDecoder {
 public:
  enum class Kind { Identity, Gzip, Zlib };
  static constexpr std::size_t kBlockSize = 64 << 10;

  // Receives one decoded block; returns a failure to stop.
  using Output = std::function<engine::Status(const std::uint8_t* data, std::size_t size)>;

  // Gzip when the coding begins with "gzip", Zlib when it begins with "deflate"
  // (without case), else Identity.
  static Kind ForContentEncoding(std::string_view contentEncoding);

  explicit BodyDecoder(Kind kind);
  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  // Decodes `size` coded bytes into `out`. Returns a failure for corrupt data or the
  // first failure `out` returned.
  engine::Status Feed(const char* data, std::size_t size, const Output& out);
  // Returns a failure when the coded stream ended before its end.
  engine::Status Finish() const;

 private:
  Kind kind_;
  z_stream z_{};
  bool ended_ = false;               // the current stream reached its end
  bool any_ = false;                 // a coded byte arrived
  std::vector<std::uint8_t> block_;  // coded kinds: the decoded block
};

}  // namespace net
