/*
 * Cuts received bytes into blocks for a handler's ReceiveData hook and, in the in-memory handler,
 * collects them up to a byte limit. Feed drives the hook and stops at the first refusal. The limit
 * is checked against the announced length and again on each block, since an announcement may be
 * missing or too small.
 */
#include "engine/http/web_request_handler.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "engine/core/status.h"
#include "engine/http/http_settings.h"

namespace engine {

std::optional<std::string> DownloadHandler::GetText() {
  const std::vector<std::uint8_t>* data = GetData();
  if (data == nullptr) return std::nullopt;
  return std::string(data->begin(), data->end());
}

bool DownloadHandler::Feed(const std::uint8_t* bytes, std::size_t size) {
  // A block must fit the hook's 32-bit length even without a receive buffer.
  const std::size_t block =
      buffer_.empty() ? static_cast<std::size_t>(std::numeric_limits<int>::max()) : buffer_.size();
  while (size > 0) {
    // With a 4-byte buffer, 10 bytes arrive as blocks of 4, 4 and 2; after the last one the
    // buffer's tail still holds older bytes, so only the first n count.
    const std::size_t n = std::min(size, block);
    const std::uint8_t* data = bytes;
    if (!buffer_.empty()) {
      std::memcpy(buffer_.data(), bytes, n);
      data = buffer_.data();
    }
    if (!ReceiveData(data, static_cast<int>(n))) return false;
    bytes += n;
    size -= n;
  }
  return true;
}

DownloadHandlerBuffer::DownloadHandlerBuffer() : limit_(http::MemoryBodyLimit()) {}

void DownloadHandlerBuffer::ReceiveContentLength(std::int64_t contentLength) {
  if (contentLength > limit_) {
    throw Error(fmt::format("the response announces {} bytes, more than the {} a body kept in memory may have",
                            contentLength, limit_));
  }
  expected_ = contentLength;
  // Reserve for an announced body, within reason; a lying server only costs a regrow.
  constexpr std::int64_t kMaxReserve = 64 << 20;
  if (contentLength > 0) data_.reserve(static_cast<std::size_t>(std::min(contentLength, kMaxReserve)));
}

bool DownloadHandlerBuffer::ReceiveData(const std::uint8_t* data, int dataLength) {
  if (data == nullptr || dataLength <= 0) return false;
  // Checked before the insert, so a refused block leaves data_ unchanged; a body of exactly limit_
  // bytes passes.
  if (static_cast<std::int64_t>(data_.size()) + dataLength > limit_) {
    throw Error(fmt::format("the body passes {} bytes, the most a body kept in memory may have", limit_));
  }
  data_.insert(data_.end(), data, data + dataLength);
  return true;
}

float DownloadHandlerBuffer::GetProgress() {
  // Covers both the initial -1 and an announced length of 0, which would divide by zero.
  if (expected_ <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(data_.size()) / static_cast<double>(expected_));
}

}  // namespace engine
