#include "net/download_handler_v2_new.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/log.h"

namespace net {

DownloadHandlerV2New::DownloadHandlerV2New(std::vector<std::uint8_t> buffer, std::string filepath)
    : engine::DownloadHandler(std::move(buffer)), filepath_(std::move(filepath)) {
  fileStream_ = std::fopen(filepath_.c_str(), "wb");
  if (fileStream_ == nullptr) {
    throw std::runtime_error(fmt::format("failed to open '{}': {}", filepath_, std::strerror(errno)));
  }
}

DownloadHandlerV2New::~DownloadHandlerV2New() { Close(); }

void DownloadHandlerV2New::Close() {
  if (fileStream_ != nullptr) std::fclose(fileStream_);
  fileStream_ = nullptr;
}

void DownloadHandlerV2New::ReceiveContentLength(std::int64_t contentLength) { expected_ = contentLength; }

bool DownloadHandlerV2New::ReceiveData(const std::uint8_t* data, int dataLength) {
  if (data == nullptr || dataLength <= 0) return false;
  received_ += dataLength;
  if (canceled_ || fileStream_ == nullptr) return true;
  if (std::fwrite(data, 1, static_cast<std::size_t>(dataLength), fileStream_) != static_cast<std::size_t>(dataLength)) {
    engine::LogError(fmt::format("failed to write '{}': {}", filepath_, std::strerror(errno)));
    return false;
  }
  return true;
}

float DownloadHandlerV2New::GetProgress() {
  if (expected_ < 0) return 0.0f;
  if (expected_ == 0) return 1.0f;  // an empty body is complete, not 0/0
  return static_cast<float>(received_) / static_cast<float>(expected_);
}

void DownloadHandlerV2New::CompleteContent() { Close(); }

void DownloadHandlerV2New::Cancel() {
  canceled_ = true;
  Close();
  std::error_code ec;
  std::filesystem::remove(filepath_, ec);
}

}  // namespace net
