// WebDownload: the resumable downloader that scripts use, one download at a time in
// the whole process. A HEAD request learns the size, a GET asks for the rest of an
// incomplete file with a byte range (falling back to the whole file when the server
// will not serve the range), gzip and deflate bodies are decoded while written, and
// every received chunk is written to the file (unbuffered) before the next read, so
// a download stopped at any moment leaves all it received on disk for a later
// resume.
//
// Next to a partial file it wrote, a download keeps the side file savePath +
// ".resume" with the validator (a strong ETag, else Last-Modified) and the full
// size of the version whose bytes the file holds; it is written before the first
// byte and removed when the download completes. A resume sends that validator in
// If-Range, and starts again from byte 0 when the server's current validator or
// full size differs from the kept ones. A partial file without a side file is
// continued from its length, with the HEAD response's validator in If-Range. The
// validator kept is the one of the identity representation the file holds: a coded
// response's own (a weak ETag of its gzip) is never kept.
//
// The file never grows past the size the HEAD announced nor past the room its
// folder has left (net/storage_room.h, which counts the device's data quota): a
// HEAD size that cannot fit fails before the first byte, a body that would pass
// either as soon as it would, and a body whose coding is corrupt as soon as that
// shows; each removes the partial file and its side file, as their bytes are of
// no use to a resume.
//
// The transfer runs on one worker thread, which polls every 10 ms for a request.
// The main thread calls Tick every frame: it reports progress while a download runs
// and its result once, to the instance that started it. This class is the logic of
// the engine component; the component owns one instance, calls Tick from its
// per-frame hook and Shutdown (or the destructor) when it is destroyed or the
// application quits.
//
// Requests: "https" addresses use HTTP/1.0, others libcurl's default; redirects stay
// within HTTP(S); certificates are checked by libcurl's defaults; no credentials are
// sent unless the address holds them. A ranged GET asks for
// "Accept-Encoding: identity". Requests take the speed floor of every transfer
// (engine/http/transfer_setup.h), so a trickling or silent server fails them.
//
// Thread safety: every member belongs to the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace net {

class WebDownload {
 public:
  // Completion: (ok, final size) on success; (the failure, its message or "error", -1)
  // on failure.
  using CompleteCallback = std::function<void(const engine::Status& status, int size)>;
  // Progress: bytes in the file so far (counting a resumed part) and the HEAD size (-1: none).
  using ProgressCallback = std::function<void(int loadedSize, int totalSize)>;

  static constexpr std::string_view _userAgent =
      "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:5.0) Gecko/20100101 Firefox/5.0";
  static constexpr std::string_view _accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  static constexpr std::string_view _acceptLanguage = "en-us,en;q=0.5";
  static constexpr std::string_view _acceptCharset = "ISO-8859-1,utf-8;q=0.7,*;q=0.7";
  static constexpr std::string_view _acceptEncoding = "gzip";

  // The values of the process-wide `state`.
  enum State : int { kIdle = 0, kRunning = 1, kFinished = 3, kFailed = 4 };

  WebDownload() = default;
  // Shutdown.
  ~WebDownload();
  WebDownload(const WebDownload&) = delete;
  WebDownload& operator=(const WebDownload&) = delete;

  // Starts downloading webPath into savePath (creating its folder), continuing an
  // existing savePath when resumeBroken is set. Returns false, logging
  // "[WebDownload loading ERROR:] WebDownload loading", while a download is running or
  // its result has not been reported yet. Sizes start again from 0. Callbacks may be
  // empty.
  bool Download(const std::string& webPath, const std::string& savePath, CompleteCallback complete,
                ProgressCallback progress, bool resumeBroken);

  // The per-frame step: reports the finished or failed download started by this
  // instance once (state back to idle first, so the callback may start another), or
  // its progress while it runs.
  void Tick();

  // Releases the callbacks. When this instance started the current download, or no
  // download runs, also aborts a transfer in progress (the file keeps what arrived),
  // stops and joins the worker, and resets an unreported result to idle.
  void Shutdown();

  // The process-wide state and sizes, as the worker last published them.
  static int state();
  static int loadedSize();
  static int totalSize();
  static int fileSize();

 private:
  CompleteCallback callback_;
  ProgressCallback progressCallback_;
};

}  // namespace net
