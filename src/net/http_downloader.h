// The threaded downloader: one HTTP(S) GET on a thread of its own, either written to
// disk through a temporary file (file mode) or kept in memory and handed over as
// text (memory mode). Constructing the object starts the download; the object may
// be dropped at once, the download goes on. Every callback runs on the download's
// thread. Nothing cancels or waits for a download; it never retries.
//
// Request settings: no keep-alive (a connection per download, released at the end),
// no expect-100, TCP_NODELAY, redirects within HTTP(S), certificates checked by
// libcurl's defaults, and the per-host limit of engine/http_settings.h (a download
// waits on its thread for a free slot). The timeout (10000 ms) bounds the wait for
// the response head and every silence between reads, and in memory mode the whole
// transfer. Every download also takes the speed floor of every transfer
// (engine/http/transfer_setup.h), so a trickling server cannot hold it.
//
// File mode writes blocks of up to 4096 bytes to savePath + ".downloading", checks
// the stored length against the announced content length and then moves the file
// to savePath, replacing what was there. When the caller knows the file's size, an
// announced length that differs fails at the head and a body that grows past the
// size fails at once. A body that would not fit in the room its folder has left
// (net/storage_room.h) fails before its first byte when its size is known, else when
// the room runs out. Memory mode needs a content length of at most its bound
// (kMaxContentBytes unless the caller gives a smaller one), takes every byte of it,
// no more and no fewer, and holds only what arrived; a length past the bound fails
// the download at its head, telling the caller's `tooLarge` callback first (the
// text exists, so fetching it again would not help).
//
// Thread safety: the constructors and the static members may be called from any
// thread, including inside another download's callbacks. The accessors only read
// fields fixed by the constructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class HttpDownloader {
 public:
  // After each stored block: progress (always 0), speed (the block's length, 1 to
  // 4096) and the file name.
  using DownloadProgressCallback = std::function<void(float progress, int speed, const std::string& fileName)>;
  // File mode, once at the end: true after the file was moved into place.
  using DownloadEndCallback = std::function<void(bool isSuccess, const std::string& fileName)>;
  // Memory mode, once at the end: true with the body's text, false with nullopt.
  using DownloadEndCallbackWithContent =
      std::function<void(bool isSuccess, const std::string& fileName, const std::optional<std::string>& content)>;

  static constexpr std::string_view downloadingFileExt = ".downloading";
  static constexpr int kDefaultTimeoutMs = 10000;
  static constexpr std::size_t kBlockSize = 4096;
  // The largest body memory mode accepts.
  static constexpr std::int64_t kMaxContentBytes = std::int64_t{256} << 20;

  // File mode: downloads url + fileName (escaped as one path segment,
  // engine::EscapePathSegment) + query to savePath + fileName. The save folder must
  // exist. `downloadProgressCallback` may be empty. `expectedSize` is the size the
  // file must have (a manifest's), or -1 when the caller does not know it. `query`
  // is "" or starts with "?" and is sent as given (a cache key, boot/cache_key.h).
  HttpDownloader(const std::string& url, const std::string& savePath, const std::string& fileName,
                 DownloadProgressCallback downloadProgressCallback, DownloadEndCallback downloadEndCallback,
                 std::int64_t expectedSize = -1, const std::string& query = {});
  // Memory mode: downloads url + the escaped fileName + query into memory; savePath
  // only names the temporary file, which this mode never creates. `maxContentBytes`
  // bounds the text (at most kMaxContentBytes); `tooLarge` (may be empty) is called
  // on the download's thread, before the end callback, when the announced length
  // passes it.
  HttpDownloader(const std::string& url, const std::string& savePath, const std::string& fileName,
                 DownloadProgressCallback downloadProgressCallback,
                 DownloadEndCallbackWithContent downloadEndCallbackWithContent, const std::string& query = {},
                 std::int64_t maxContentBytes = kMaxContentBytes, std::function<void()> tooLarge = {});
  // Does not wait for the download.
  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  const std::string& url() const;
  const std::string& savePath() const;
  const std::string& savePathDownloading() const;
  const std::string& fileName() const;
  int timeout() const;
  bool isWriteFile() const;

  // Downloads whose thread has not ended yet, in the whole process.
  static int ActiveCount();
  // Tests only: the timeout later downloads use, in ms; 0 restores the default.
  static void SetTimeoutForTesting(int ms);

  struct Job;  // internal

 private:
  std::shared_ptr<const Job> job_;
};

}  // namespace net
