/*
 * Fetches one text into memory and tries again until there is an outcome to publish. Begin resets
 * the state and enters DownloadEndCallbackWithContent as if an attempt had just ended, so the
 * first attempt and each retry share one path. That method waits, starts a downloader and returns;
 * the downloader's end callback enters it again.
 */
#include "installer/text_download.h"

#include <fmt/format.h>

#include "engine/core/log.h"
#include "net/http_downloader.h"

namespace installer {

std::int64_t MaxTextBytes(const std::string& fileName) {
  // A bare ".sig" gets the 16 MiB bound, while "a.sig" gets 4096 bytes.
  const bool small = fileName == "version.txt" || (fileName.size() > 4 && fileName.ends_with(".sig"));
  return small ? std::int64_t{4} << 10 : std::int64_t{16} << 20;
}

void TextDownload::Begin(const std::string& fileName, const std::string& query) {
  isDownloadSuccess_.store(false, std::memory_order_relaxed);
  query_ = query;
  downloadFileContent_.reset();
  failures_ = -1;  // the first call below is not a failure
  tooLarge_ = false;
  DownloadEndCallbackWithContent(false, fileName, std::nullopt);
}

// Call it once per Begin: a moved-from optional stays engaged, so a second call would not give
// none.
std::optional<std::string> TextDownload::TakeContent() { return std::move(downloadFileContent_); }

void TextDownload::DownloadEndCallbackWithContent(bool isSuccess, const std::string& fileName,
                                                  const std::optional<std::string>& content) {
  if (context_->exiting()) return;
  if (isSuccess || tooLarge_) {  // a text past its bound ends with none, as it would be as large again
    downloadFileContent_ = isSuccess ? content : std::nullopt;
    isDownloadSuccess_.store(true, std::memory_order_release);
    return;
  }
  // Both lambdas hold this reference, which keeps the object alive until the attempt's end
  // callback has run.
  std::shared_ptr<TextDownload> self = shared_from_this();
  for (;;) {
    ++failures_;
    if (!context_->SleepFor(DownloadContext::RetryDelay(failures_))) return;
    attempts_.fetch_add(1);
    try {
      net::HttpDownloader(
          context_->webServer() + "/", context_->externalStorage() + "/", fileName, nullptr,
          [self](bool ok, const std::string& name, const std::optional<std::string>& text) {
            self->DownloadEndCallbackWithContent(ok, name, text);
          },
          query_, MaxTextBytes(fileName), [self] { self->tooLarge_ = true; });
      return;
    } catch (const std::exception& e) {  // no thread for the attempt: wait and try again here
      engine::LogError(fmt::format("CoDownloadFile fileName={} e={}", fileName, e.what()));
    }
  }
}

}  // namespace installer
