// The content download behind CoDownloadFile: one text file fetched from the content
// server into memory, retried without limit (with the capped wait of
// DownloadContext::RetryDelay between attempts) until it arrives or the installer
// exits. Only one may run at a time; the installer runs them one after another.
//
// Each text is bounded by what it can be (MaxTextBytes): a longer one is refused at
// its head and not fetched again; the download then ends with no text.
//
// The text is stored before the success flag is raised (release), and read after
// the flag is seen (acquire), so a reader never sees the flag without the text.
//
// Thread safety: Begin, isDownloadSuccess and TakeContent on the main thread;
// DownloadEndCallbackWithContent on download threads (and the main thread for the
// first attempt).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "installer/download_context.h"

namespace installer {

// The most bytes the content server's text `fileName` may have: 4 KiB for
// "version.txt" and signatures ("<name>.sig"), 16 MiB for the manifests.
std::int64_t MaxTextBytes(const std::string& fileName);

class TextDownload : public std::enable_shared_from_this<TextDownload> {
 public:
  explicit TextDownload(std::shared_ptr<DownloadContext> context) : context_(std::move(context)) {}

  // Clears the result and starts the first attempt at `fileName` (below the
  // published content server address), asked with `query` ("" or a cache key).
  void Begin(const std::string& fileName, const std::string& query = {});
  // Raised once the text has arrived.
  bool isDownloadSuccess() const { return isDownloadSuccess_.load(std::memory_order_acquire); }
  // The text once isDownloadSuccess (moved out); none when it was refused as too large.
  std::optional<std::string> TakeContent();

  // The end of one attempt: on failure starts the next one, on success publishes the
  // text. Does nothing once the installer exits.
  void DownloadEndCallbackWithContent(bool isSuccess, const std::string& fileName,
                                      const std::optional<std::string>& content);

  // Attempts started so far (tests read it).
  int attempts() const { return attempts_.load(); }

 private:
  std::shared_ptr<DownloadContext> context_;
  std::atomic<bool> isDownloadSuccess_{false};
  std::optional<std::string> downloadFileContent_;
  int failures_ = 0;       // touched by one attempt's thread at a time
  std::string query_;      // fixed by Begin while its attempts run
  bool tooLarge_ = false;  // set by the attempt's thread before its end
  std::atomic<int> attempts_{0};
};

}  // namespace installer
