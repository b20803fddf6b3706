// One libcurl transfer run on the calling thread, with the limits the downloaders
// need: a deadline for the response head and a longest silence between data. The
// transfer can be stopped from another thread. The response head is read with
// ResponseHeadReader and handed over once the final head (after redirects and 1xx)
// is complete.
//
// Thread safety: Run on one thread; Abort from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "engine/core/status.h"
#include "net/response_head.h"

namespace net {

class HttpTransfer {
 public:
  // Both return a failure to stop the transfer with it, or ok to go on.
  using HeadFn = std::function<engine::Status(const ResponseHead& head)>;
  using BodyFn = std::function<engine::Status(const char* data, std::size_t size)>;

  struct Limits {
    std::chrono::milliseconds headTimeout{0};  // start to the end of the head; 0: none
    std::chrono::milliseconds idleTimeout{0};  // longest silence (head or body); 0: none
    bool followsRedirects = false;             // as set on the handle with FOLLOWLOCATION
  };

  // `easy` is set up by the caller (engine::http::SetUpTransfer); this sets its
  // header and write callbacks. With a `multi`, the transfer runs in it, so that its
  // connections are kept for the next transfer of the same caller; without, in one of
  // its own. The caller keeps ownership of `easy` and `multi`.
  HttpTransfer(CURL* easy, Limits limits, HeadFn onHead, BodyFn onBody, CURLM* multi = nullptr);
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Runs the transfer to its end. Returns ok on success, else the failure (a
  // callback's, a timeout, "aborted", or libcurl's error) as the reason alone.
  engine::Status Run();

  // Makes a running (or the next) Run end soon with "aborted".
  void Abort();

  // For a caller that drives the handle in a multi handle of its own instead of Run
  // (net/transfer_pool.h): Begin when the handle enters it; Overdue is the failure
  // that ends the transfer at `now` (a passed deadline or an abort), ok while there
  // is none; Finish, given libcurl's result once the handle is done, is what Run
  // would have returned.
  void Begin();
  engine::Status Overdue(std::chrono::steady_clock::time_point now) const;
  engine::Status Finish(CURLcode result);
  CURL* easy() const { return easy_; }

  // Whether the final head arrived, and the head itself.
  bool headSeen() const { return headDone_; }
  const ResponseHead& head() const { return reader_.head(); }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  CURL* easy_;
  Limits limits_;
  HeadFn onHead_;
  BodyFn onBody_;
  ResponseHeadReader reader_;
  bool headDone_ = false;
  engine::Status stop_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastActivity_;
  char errbuf_[CURL_ERROR_SIZE] = {};

  CURLM* sharedMulti_;
  std::mutex multiLock_;
  CURLM* multi_ = nullptr;  // while Run runs
  std::atomic<bool> aborted_{false};
};

}  // namespace net
