/*
 * Drives one easy handle and turns whatever ends it into a single status. libcurl calls OnHeader
 * and OnBody as data arrives; both refresh lastActivity_, and a callback's failure is kept in
 * stop_ while the return value makes libcurl give up. Run loops over perform, deadline check and
 * poll, while another driver calls Begin, Overdue and Finish itself. Either way Begin must come
 * before the first Overdue, since the deadlines count from the times it sets.
 */
#include "net/http_transfer.h"

#include <fmt/format.h>

#include "engine/core/status.h"
#include "engine/http/transfer_setup.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// A callback's answer, its exception as a failure: nothing may unwind through libcurl.
template <class F>
engine::Status Guarded(F&& callback) {
  try {
    return callback();
  } catch (const std::exception& e) {
    return engine::Status::Failure(e.what());
  }
}

}  // namespace

HttpTransfer::HttpTransfer(CURL* easy, Limits limits, HeadFn onHead, BodyFn onBody, CURLM* multi)
    : easy_(easy),
      limits_(limits),
      onHead_(std::move(onHead)),
      onBody_(std::move(onBody)),
      reader_(limits.followsRedirects),
      sharedMulti_(multi) {
  // The handle keeps raw pointers to this object and to errbuf_, so the object must stay at its
  // address for as long as the handle can run.
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
}

size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t n = size * count;
  t->lastActivity_ = Clock::now();
  if (!t->reader_.Line(std::string_view(data, n))) return n;
  t->headDone_ = true;
  if (t->onHead_) {
    if (engine::Status status = Guarded([&] { return t->onHead_(t->reader_.head()); }); !status.ok()) {
      t->stop_ = std::move(status);
      return 0;
    }
  }
  return n;
}

size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t n = size * count;
  t->lastActivity_ = Clock::now();
  if (t->onBody_) {
    if (engine::Status status = Guarded([&] { return t->onBody_(data, n); }); !status.ok()) {
      t->stop_ = std::move(status);
      return 0;  // anything but n stops the transfer
    }
  }
  return n;
}

// The flag is set before the lock is taken: if Run has not yet published multi_, its Overdue check
// still finds the flag; otherwise the wakeup cuts the poll short. Nothing clears the flag again.
void HttpTransfer::Abort() {
  aborted_.store(true);
  std::lock_guard lock(multiLock_);
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

void HttpTransfer::Begin() {
  start_ = Clock::now();
  lastActivity_ = start_;
}

// With both limits at 10000 ms, a head still incomplete 10000 ms after Begin fails even if header
// lines keep trickling in, while the idle limit restarts with each header line or body block.
engine::Status HttpTransfer::Overdue(Clock::time_point now) const {
  if (aborted_.load()) return engine::Status::Failure("aborted");
  if (!headDone_ && limits_.headTimeout.count() > 0 && now - start_ >= limits_.headTimeout) {
    return engine::Status::Failure(fmt::format("no response within {} ms", limits_.headTimeout.count()));
  }
  if (limits_.idleTimeout.count() > 0 && now - lastActivity_ >= limits_.idleTimeout) {
    return engine::Status::Failure(fmt::format("no data for {} ms", limits_.idleTimeout.count()));
  }
  return engine::Status::Ok();
}

engine::Status HttpTransfer::Finish(CURLcode result) {
  // stop_ goes first because libcurl reports a callback's refusal only as a generic write error,
  // and a passed deadline leaves `result` at CURLE_OK.
  if (!stop_.ok()) return stop_;
  if (result != CURLE_OK) return engine::Status::Failure(errbuf_[0] != '\0' ? errbuf_ : curl_easy_strerror(result));
  return engine::Status::Ok();
}

engine::Status HttpTransfer::Run() {
  engine::http::EnsureCurl();
  CURLM* multi = sharedMulti_ != nullptr ? sharedMulti_ : curl_multi_init();
  {
    std::lock_guard lock(multiLock_);
    multi_ = multi;
  }
  curl_multi_add_handle(multi, easy_);
  Begin();
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      stop_ = engine::Status::Failure(curl_multi_strerror(mc));
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
      }
      break;
    }
    if (engine::Status late = Overdue(Clock::now()); !late.ok()) {
      stop_ = std::move(late);
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
  }
  {
    std::lock_guard lock(multiLock_);
    // Cleared under the lock before the cleanup below, so that Abort cannot wake a multi handle
    // that is already freed.
    multi_ = nullptr;
  }
  curl_multi_remove_handle(multi, easy_);
  if (multi != sharedMulti_) curl_multi_cleanup(multi);
  return Finish(result);
}

}  // namespace net
