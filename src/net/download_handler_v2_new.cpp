/*
 * Streams a response body into a file and deletes the file once the body cannot fit or be written.
 * The constructor opens it, ReceiveContentLength checks the announced size, ReceiveData checks and
 * appends each block, and CompleteContent closes it. Failures in those three hooks go through
 * FailWrite, which cancels before it throws.
 */
#include "net/download_handler_v2_new.h"
#include "engine/core/status.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace net {

// room_ is declared before filepath_, so it reads the folder before the path is moved from; keep
// that order.
DownloadHandlerV2New::DownloadHandlerV2New(std::vector<std::uint8_t> buffer, std::string filepath,
                                           std::int64_t expectedSize)
    : engine::DownloadHandler(std::move(buffer)),
      expectedSize_(expectedSize),
      room_(std::filesystem::path(filepath).parent_path().string()),
      filepath_(std::move(filepath)) {
  fileStream_ = std::fopen(filepath_.c_str(), "wb");
  if (fileStream_ == nullptr) {
    throw engine::Error(fmt::format("failed to open '{}': {}", filepath_, std::strerror(errno)));
  }
}

DownloadHandlerV2New::~DownloadHandlerV2New() { Close(); }

void DownloadHandlerV2New::Close() {
  if (fileStream_ != nullptr) std::fclose(fileStream_);
  fileStream_ = nullptr;
}

void DownloadHandlerV2New::ReceiveContentLength(std::int64_t contentLength) {
  expected_ = contentLength;
  if (canceled_) return;
  if (expectedSize_ >= 0 && contentLength != expectedSize_) {
    FailWrite(fmt::format("the response announces {} bytes, {} are expected", contentLength, expectedSize_));
  }
  if (contentLength > room_.left()) {
    FailWrite(fmt::format("the file needs {} bytes, its folder has room for {}", contentLength, room_.left()));
  }
}

// `reason` already holds its own text here, so the file calls in Cancel cannot change an errno
// message.
void DownloadHandlerV2New::FailWrite(const std::string& reason) {
  Cancel();
  throw engine::Error(fmt::format("failed to write '{}': {}", filepath_, reason));
}

bool DownloadHandlerV2New::ReceiveData(const std::uint8_t* data, int dataLength) {
  if (data == nullptr || dataLength <= 0) return false;
  received_ += dataLength;
  if (canceled_ || fileStream_ == nullptr) return true;
  // With 100 expected and 90 received, a block of 20 makes 110 and fails before any of it is
  // written; a block of 10 passes.
  if (expectedSize_ >= 0 && received_ > expectedSize_) {
    FailWrite(fmt::format("the body passes the expected size {}", expectedSize_));
  }
  if (!room_.Take(dataLength)) FailWrite("its folder is full");
  if (std::fwrite(data, 1, static_cast<std::size_t>(dataLength), fileStream_) != static_cast<std::size_t>(dataLength)) {
    FailWrite(std::strerror(errno));
  }
  return true;
}

float DownloadHandlerV2New::GetProgress() {
  if (expected_ < 0) return 0.0f;
  if (expected_ == 0) return 1.0f;  // an empty body is complete, not 0/0
  return static_cast<float>(received_) / static_cast<float>(expected_);
}

void DownloadHandlerV2New::CompleteContent() {
  if (fileStream_ == nullptr) return;
  // The buffered tail reaches the file only here, so a full disk may show up first now.
  std::FILE* file = std::exchange(fileStream_, nullptr);
  // The member is already null, so the Cancel inside FailWrite does not close the stream a second
  // time.
  if (std::fclose(file) != 0) FailWrite(std::strerror(errno));
}

void DownloadHandlerV2New::Cancel() {
  canceled_ = true;
  Close();
  // With an error_code a failed delete does not throw, so FailWrite still reports its own reason.
  std::error_code ec;
  std::filesystem::remove(filepath_, ec);
}

}  // namespace net
