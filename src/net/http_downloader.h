// The threaded downloader: one HTTP(S) GET, either written to disk through a
// temporary file (file mode) or kept in memory and handed over as text (memory
// mode). Constructing the object starts the download; the object may be dropped at
// once, the download goes on. Nothing cancels or waits for a download; it never
// retries.
//
// Every download runs in the process's transfer pool (net/transfer_pool.h): kept
// connections, reused by the next download to the same host, HTTP/2 multiplexing
// over TLS where the server offers it, TLS sessions and name lookups shared; at
// most net::ConnectionCap() connections to a host, the per-host limit of
// engine/http_settings.h included. A server that closes after each response, or
// speaks only HTTP/1.1, is served one download per connection. No expect-100,
// redirects within HTTP(S), certificates checked by libcurl's defaults (or against
// the CA file of engine/http_settings.h). The timeout (10000 ms), counted from when
// the download gets its turn in the pool, bounds the wait for the response head and
// every silence between reads, and in memory mode the whole transfer. Every download
// also takes the speed floor of every transfer (engine/http/transfer_setup.h), so a
// trickling server cannot hold it, while a large file on a slow but steady line
// completes.
//
// File mode writes the body to savePath + ".downloading" as it arrives, checks the
// stored length against the announced content length (and, when the caller gives
// one, the MD5 digest of what was written, taken while writing) and then moves the
// file to savePath, replacing what was there. A body of up to 64 KiB is held in
// memory instead, checked the same way once complete, and only then stored at
// savePath whole (net/whole_file.h: through an unnamed file where the file system
// has them, so the folder changes once). A file the caller knows to be that small
// never looks at its temporary name, so it is never resumed, and a partial an
// earlier run left there stays for the caller's clearing of partials; any other
// file takes over what stands at its temporary name (resuming a kept partial).
// Either way savePath never shows a part of the file. When the caller knows the file's
// size, an announced length that differs fails at the head and a body that grows
// past the size fails at once. A body that would not fit in the room its folder has
// left (net/storage_room.h) fails before its first byte when its size is known, else
// when the room runs out. Memory mode needs a content length of at most its bound
// (kMaxContentBytes unless the caller gives a smaller one), takes every byte of it,
// no more and no fewer, and holds only what arrived; a length past the bound fails
// the download at its head, telling the caller's `tooLarge` callback first (the
// text exists, so fetching it again would not help).
//
// Threads: the progress callback runs on the pool's thread and must not block; the
// end callbacks run on a callback thread (net/callback_threads.h), where they may
// block or start the next download. Neither runs inside the constructor.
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
  // After each received block: progress (always 0), speed (the block's length, 1 to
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
  // `expectedMd5` is the hex MD5 digest the file must have, or empty; a file that
  // differs is never moved into place (`onMismatch`, when set, is called first, on
  // the callback thread), and only with it is a kept partial (net/kept_partial.h)
  // used (unless `expectedSize` is at most 64 KiB, see above): a shorter one is resumed; one of `expectedSize` bytes is
  // hashed on a callback thread and, when its MD5 matches, moved into place with no request (no progress callback, the
  // end callback as usual); one that differs or is longer is deleted and the file fetched whole.
  HttpDownloader(const std::string& url, const std::string& savePath, const std::string& fileName,
                 DownloadProgressCallback downloadProgressCallback, DownloadEndCallback downloadEndCallback,
                 std::int64_t expectedSize = -1, const std::string& query = {}, std::string expectedMd5 = {},
                 std::function<void()> onMismatch = {});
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

  // Downloads whose end callback has not returned yet, in the whole process.
  static int ActiveCount();
  // Tests only: the timeout later downloads use, in ms; 0 restores the default.
  static void SetTimeoutForTesting(int ms);

  struct Job;  // internal

 private:
  std::shared_ptr<const Job> job_;
};

}  // namespace net
