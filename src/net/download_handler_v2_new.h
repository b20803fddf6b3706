// DownloadHandlerV2New: a download handler for the engine's web request that streams
// every received block straight into a file instead of keeping it in memory, and
// measures progress against the announced content length.
//
// The file never grows past what it may take: the size the caller expects (when it
// gives one) and the room its folder has left (net/storage_room.h, which counts the
// device's data quota). An announced length past either fails the request at the
// head, a body that would pass either as soon as it would; the file is deleted.
//
// Thread safety: main thread only (the engine calls its hooks there).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/http/web_request_handler.h"
#include "net/storage_room.h"

namespace net {

class DownloadHandlerV2New final : public engine::DownloadHandler {
 public:
  // Uses `buffer` as the receive buffer and creates or truncates `filepath` for
  // writing at once. `expectedSize` is the size the body must have (-1: not known).
  // Throws engine::Error ("failed to open '<path>': <reason>") when the file cannot
  // be created.
  DownloadHandlerV2New(std::vector<std::uint8_t> buffer, std::string filepath, std::int64_t expectedSize = -1);
  // Closes the file if it is still open (a failed or released request).
  ~DownloadHandlerV2New() override;

  // Stores the announced length. Throws engine::Error after deleting the file when
  // the length differs from the expected size or passes the folder's room.
  void ReceiveContentLength(std::int64_t contentLength) override;
  // False for an empty block (which stops the request); otherwise counts the block,
  // writes it unless cancelled, and returns true. Throws engine::Error ("failed to
  // write '<path>': <reason>") after deleting the file when it cannot be written or
  // would pass the expected size or the folder's room, which fails the request with
  // that reason.
  bool ReceiveData(const std::uint8_t* data, int dataLength) override;
  // 0 while no length is known, else received / expected (1 for an announced 0).
  float GetProgress() override;
  // Closes the file. Throws as ReceiveData does (file deleted) when the close
  // cannot write what was still buffered.
  void CompleteContent() override;
  // Always none: the data is only in the file.
  const std::vector<std::uint8_t>* GetData() override { return nullptr; }

  // Closes and deletes the file; later blocks are still counted and accepted, but
  // not written.
  void Cancel();

  std::int64_t expected() const { return expected_; }
  std::int64_t received() const { return received_; }
  const std::string& filepath() const { return filepath_; }
  bool canceled() const { return canceled_; }

 private:
  void Close();
  [[noreturn]] void FailWrite(const std::string& reason);

  std::int64_t expected_ = -1;
  std::int64_t received_ = 0;
  std::int64_t expectedSize_;
  DownloadRoom room_;
  std::string filepath_;
  std::FILE* fileStream_ = nullptr;
  bool canceled_ = false;
};

}  // namespace net
