// The engine's request thread: drives every web request's transfer with one libcurl
// multi handle, and reads scheme-reader streams in blocks between polls.
#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include <curl/curl.h>

#include "engine/core/log.h"
#include "engine/http/http_settings.h"
#include "engine/http/transfer_setup.h"
#include "engine/http/web_request_internal.h"
#include "engine/http/web_request_scheme.h"

namespace engine::webrequest_internal {
namespace {

using http::SetUpTransfer;
using http::TransferSetup;

constexpr std::size_t kStreamBlock = 64 << 10;
constexpr char kAborted[] = "Request aborted";

// Engine-thread state of one running transfer.
struct Active {
  // Shared with the main thread, so its result fields are touched only under its own lock; the
  // other members here need none.
  std::shared_ptr<Transfer> t;
  // Stays null for a transfer served by a scheme reader.
  CURL* easy = nullptr;
  http::HeaderList headers;
  std::unique_ptr<SchemeStream> stream;
  std::string statusLine;
  // Headers gathered so far, kept private until Publish moves them into the Transfer.
  std::vector<std::pair<std::string, std::string>> collecting;
  bool published = false;
  char errbuf[CURL_ERROR_SIZE] = {};
};

// Returns a view into the caller's text, so the result must be copied before that text goes away.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Makes the response's head visible to the main thread (once).
void Publish(Active& a) {
  // OnWrite, ReadStreams and End all come here; the call from End covers a response without a
  // body.
  if (a.published) return;
  a.published = true;
  // A stream keeps response code 0, and a length of -1 means unknown.
  long code = 0;
  curl_off_t length = -1;
  if (a.easy != nullptr) {
    curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(a.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  } else if (a.stream) {
    length = a.stream->size();
  }
  std::lock_guard lock(a.t->lock);
  a.t->headSeen = true;
  a.t->responseCode = code;
  a.t->contentLength = length;
  a.t->statusLine = a.statusLine;
  a.t->responseHeaders = std::move(a.collecting);
}

// libcurl passes one complete header line per call and fails the transfer if the return value
// differs from the bytes given.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<Active*>(user);
  const std::string_view line = Trim(std::string_view(data, size * count));
  if (line.rfind("HTTP/", 0) == 0) {
    a->statusLine = LogQuote(line);  // a new response (after a redirect or 100); errors and logs quote it
    // Only the last response's headers survive: the Location of a 302 is dropped once the status
    // line of the following 200 arrives.
    a->collecting.clear();
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon only, so "Host: a:80" gives "Host" and "a:80". The blank line that
    // ends the head has no colon and is skipped.
    a->collecting.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  return size * count;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<Active*>(user);
  // Must precede the lock below, because Publish takes the same non-recursive mutex.
  Publish(*a);
  std::lock_guard lock(a->t->lock);
  // The size is tested before the append, so pending may pass the limit by up to one callback's
  // data.
  if (a->t->pending.size() >= kMaxPendingBytes) {
    a->t->paused = true;  // curl hands the same bytes again after the resume
    return CURL_WRITEFUNC_PAUSE;
  }
  a->t->pending.insert(a->t->pending.end(), data, data + size * count);
  return size * count;
}

// Callers only queue work under lock_ and wake the poll; Run takes the queues over and does all
// the transfer work on its own thread, so active_ needs no lock.
class Engine {
 public:
  void Start(std::shared_ptr<Transfer> t) {
    std::lock_guard lock(lock_);
    // The thread starts with the first transfer. Shutdown leaves thread_ not joinable, so a later
    // Start creates a new multi handle and thread.
    if (!thread_.joinable()) {
      multi_ = curl_multi_init();
      stopping_ = false;
      // Run first waits for lock_, which is held here until the transfer is queued, so its first
      // round already finds it.
      thread_ = std::thread([this] { Run(); });
    }
    starts_.push_back(std::move(t));
    curl_multi_wakeup(multi_);
  }

  void Cancel(std::shared_ptr<Transfer> t) { Post(cancels_, std::move(t)); }
  void Resume(std::shared_ptr<Transfer> t) { Post(resumes_, std::move(t)); }

  void Shutdown() {
    std::thread thread;
    {
      std::lock_guard lock(lock_);
      if (!thread_.joinable()) return;
      stopping_ = true;
      curl_multi_wakeup(multi_);
      // Moved out under the lock so that Post sees nothing running. The join happens outside it,
      // because Run takes lock_ every round and would otherwise deadlock.
      thread = std::move(thread_);
    }
    thread.join();
    std::lock_guard lock(lock_);
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
  }

 private:
  void Post(std::vector<std::shared_ptr<Transfer>>& queue, std::shared_ptr<Transfer> t) {
    std::lock_guard lock(lock_);
    if (!thread_.joinable()) return;  // nothing runs: the transfer already finished
    queue.push_back(std::move(t));
    curl_multi_wakeup(multi_);
  }

  void Run();
  void Begin(std::shared_ptr<Transfer> t);
  void End(Active& a, bool networkError, std::string error);
  Active* Find(const std::shared_ptr<Transfer>& t);
  bool ReadStreams();

  std::mutex lock_;
  std::thread thread_;
  CURLM* multi_ = nullptr;
  bool stopping_ = false;
  std::vector<std::shared_ptr<Transfer>> starts_, cancels_, resumes_;

  // Request thread only.
  std::vector<std::unique_ptr<Active>> active_;
  std::vector<std::uint8_t> block_;  // one stream read
};

Engine& TheEngine() {
  static Engine* engine = new Engine;  // lives until exit; ShutdownWebRequests joins its thread
  return *engine;
}

// Null when the transfer has already ended, which makes a late Cancel or Resume harmless.
Active* Engine::Find(const std::shared_ptr<Transfer>& t) {
  for (auto& a : active_) {
    if (a->t == t) return a.get();
  }
  return nullptr;
}

void Engine::Begin(std::shared_ptr<Transfer> t) {
  auto a = std::make_unique<Active>();
  a->t = std::move(t);
  Transfer& tr = *a->t;
  // A registered reader takes precedence over libcurl for its scheme.
  if (SchemeReader reader = FindSchemeReader(tr.url)) {
    try {
      a->stream = reader(tr.url);
    } catch (const std::exception& e) {
      // End erases the entry from active_, so even a transfer that failed to open has to be listed
      // first.
      active_.push_back(std::move(a));
      End(*active_.back(), true, e.what());
      return;
    }
    active_.push_back(std::move(a));
    return;
  }
  CURL* easy = curl_easy_init();
  a->easy = easy;
  TransferSetup setup{.url = tr.url, .method = tr.method, .allowFile = true};
  setup.timeout = std::chrono::seconds(tr.timeoutSeconds > 0 ? tr.timeoutSeconds : 0);
  setup.headers = tr.headers;
  SetUpTransfer(easy, setup, a->headers);
  // libcurl keeps raw pointers to this Active. They stay valid while active_ grows because each
  // Active is a separate heap object.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a->errbuf);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, a.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, a.get());
  // Lets Run get from a finished easy handle back to its Active.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, a.get());
  if (tr.hasBody) {
    // The explicit size lets a body contain zero bytes; without it libcurl would measure the data
    // as a C string.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(tr.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, tr.body.data());  // tr outlives the transfer
  }
  curl_multi_add_handle(multi_, easy);
  active_.push_back(std::move(a));
}

// Publishes the head first, so the main thread never sees a finished transfer without one. The
// error is taken by value because callers may build it from a's own errbuf.
void Engine::End(Active& a, bool networkError, std::string error) {
  Publish(a);
  if (a.easy != nullptr) {
    curl_multi_remove_handle(multi_, a.easy);
    curl_easy_cleanup(a.easy);
  }
  {
    std::lock_guard lock(a.t->lock);
    // Set together with the outcome under one lock, so whoever sees finished also sees the
    // matching error state.
    a.t->finished = true;
    a.t->networkError = networkError;
    a.t->error = std::move(error);
  }
  auto it = std::find_if(active_.begin(), active_.end(), [&](auto& p) { return p.get() == &a; });
  // Destroys a, along with its stream; callers must not touch it after End returns.
  active_.erase(it);
}

// Reads one block of every stream that may go on; returns true when some stream
// still has data to read at once.
bool Engine::ReadStreams() {
  bool more = false;
  // A separate list, because End erases from active_ during the loop below and would invalidate an
  // iteration over it.
  std::vector<Active*> streams;
  for (auto& a : active_) {
    if (a->stream) streams.push_back(a.get());
  }
  if (streams.empty()) return false;
  block_.resize(kStreamBlock);
  for (Active* a : streams) {
    Publish(*a);
    {
      std::lock_guard lock(a->t->lock);
      if (a->t->paused) continue;
      // A pending size of 4194303 is still under the limit, so one more 65536-byte block may bring
      // it to 4259839.
      if (a->t->pending.size() >= kMaxPendingBytes) {
        a->t->paused = true;
        continue;
      }
    }
    std::size_t n = 0;
    try {
      // Read without the lock, so a slow stream does not block the main thread from taking pending
      // bytes.
      n = a->stream->Read(block_.data(), block_.size());
    } catch (const std::exception& e) {
      End(*a, true, e.what());
      continue;
    }
    if (n == 0) {
      End(*a, false, {});
      continue;
    }
    std::lock_guard lock(a->t->lock);
    a->t->pending.insert(a->t->pending.end(), block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(n));
    // Also set after the last data block; the next read then returns 0 and ends the transfer.
    more = true;
  }
  return more;
}

void Engine::Run() {
  long limit = -1;
  for (;;) {
    std::vector<std::shared_ptr<Transfer>> starts, cancels, resumes;
    bool stopping;
    {
      std::lock_guard lock(lock_);
      // Swapped out so that the work below runs without lock_ and callers can go on queueing.
      starts.swap(starts_);
      cancels.swap(cancels_);
      resumes.swap(resumes_);
      stopping = stopping_;
    }
    // Starts come before cancels, so a transfer cancelled right after its start is found. They
    // also come before the stop check, so transfers still queued at shutdown finish as aborted.
    for (auto& t : starts) Begin(std::move(t));
    if (stopping) {
      while (!active_.empty()) End(*active_.back(), true, kAborted);
      return;
    }
    for (auto& t : cancels) {
      if (Active* a = Find(t)) End(*a, true, kAborted);
    }
    for (auto& t : resumes) {
      // Only libcurl needs unpausing; for a stream, the wakeup sent by Post is enough to make
      // ReadStreams look at its flags again.
      if (Active* a = Find(t); a != nullptr && a->easy != nullptr) curl_easy_pause(a->easy, CURLPAUSE_CONT);
    }
    // Read again every round, so a changed setting reaches a running thread.
    if (const long now = http::DefaultConnectionLimit(); now != limit) {
      limit = now;
      curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, limit);
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Active* a = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &a);
      // Copied before End, because removing the easy handle invalidates msg.
      const CURLcode rc = msg->data.result;
      if (rc == CURLE_OK) {
        End(*a, false, {});
      } else {
        // Prefers libcurl's detailed message and falls back to the general text for the code when
        // the buffer is empty.
        End(*a, true, a->errbuf[0] != '\0' ? std::string(a->errbuf) : curl_easy_strerror(rc));
      }
    }
    const bool more = ReadStreams();
    // Does not wait while a stream has more to read; otherwise sleeps until socket activity, a
    // wakeup or one second has passed.
    curl_multi_poll(multi_, nullptr, 0, more ? 0 : 1000, nullptr);
  }
}

}  // namespace

void Start(std::shared_ptr<Transfer> transfer) {
  http::EnsureCurl();
  TheEngine().Start(std::move(transfer));
}
void Cancel(std::shared_ptr<Transfer> transfer) { TheEngine().Cancel(std::move(transfer)); }
void Resume(std::shared_ptr<Transfer> transfer) { TheEngine().Resume(std::move(transfer)); }
void Shutdown() { TheEngine().Shutdown(); }

}  // namespace engine::webrequest_internal
