#include "net/transfer_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "engine/http/http_settings.h"
#include "engine/http/transfer_setup.h"
#include "net/callback_threads.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;
using Done = std::function<void(engine::Status)>;

// Idle connections kept open, to every host together.
constexpr long kKeptConnections = 64;
// How often the running transfers' deadlines are checked.
constexpr std::chrono::milliseconds kCheckEvery{10};

struct Entry {
  HttpTransfer* transfer;
  std::string host;
  Done done;
};

struct HostState {
  int running = 0;
  bool multiplexes = false;  // the last transfer to end spoke HTTP/2
};

class Pool {
 public:
  Pool() {
    engine::http::EnsureCurl();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    // A fixed cache: libcurl's default follows the handles in the multi handle, so
    // connections would be closed whenever few transfers run, and opened again.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kKeptConnections);
    thread_ = std::thread([this] { Loop(); });
    thread_.detach();
  }

  void Submit(Entry entry) {
    {
      std::lock_guard l(lock_);
      waiting_.push_back(std::move(entry));
      changed_ = true;
    }
    // A thread that is not (yet) waiting sees changed_ before it would wait.
    if (polling_.load()) curl_multi_wakeup(multi_);
  }

 private:
  // Moves waiting transfers whose host has room into the multi handle, oldest first.
  void Admit() {
    {
      std::lock_guard l(lock_);
      if (!changed_) return;
      changed_ = false;
    }
    const int connections = ConnectionCap();
    const int streams = std::max(connections, engine::http::StreamLimit());
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
    curl_multi_setopt(multi_, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(streams));
    std::vector<Entry> admitted;
    {
      std::lock_guard l(lock_);
      for (auto it = waiting_.begin(); it != waiting_.end();) {
        HostState& h = hosts_[it->host];
        if (h.running < (h.multiplexes ? streams : connections)) {
          ++h.running;
          admitted.push_back(std::move(*it));
          it = waiting_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (Entry& e : admitted) {
      e.transfer->Begin();
      CURL* easy = e.transfer->easy();
      if (const CURLMcode mc = curl_multi_add_handle(multi_, easy); mc != CURLM_OK) {
        End(std::move(e), engine::Status::Failure(curl_multi_strerror(mc)), false);
        continue;
      }
      running_.emplace(easy, std::move(e));
    }
  }

  // Hands a transfer that left the multi handle to its `done`.
  void End(Entry e, engine::Status status, bool spokeHttp2Known) {
    {
      std::lock_guard l(lock_);
      HostState& h = hosts_[e.host];
      --h.running;
      changed_ = true;
      if (spokeHttp2Known) {
        long version = 0;
        curl_easy_getinfo(e.transfer->easy(), CURLINFO_HTTP_VERSION, &version);
        if (version != 0) h.multiplexes = version >= CURL_HTTP_VERSION_2_0;
      }
    }
    Done done = std::move(e.done);
    auto task = [done = std::move(done), status = std::move(status)] { done(status); };
    for (;;) {
      try {
        PostToCallbackThread(task);
        return;
      } catch (const std::exception&) {  // no thread to be had yet: the end must not be lost
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }

  void Remove(CURL* easy, CURLcode result, const engine::Status* failure) {
    auto it = running_.find(easy);
    if (it == running_.end()) return;
    Entry e = std::move(it->second);
    running_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    engine::Status status = failure != nullptr ? *failure : e.transfer->Finish(result);
    End(std::move(e), std::move(status), failure == nullptr);
  }

  void Loop() {
    for (;;) {
      Admit();
      int stillRunning = 0;
      curl_multi_perform(multi_, &stillRunning);
      int left = 0;
      bool ended = false;  // a slot came free: fill it at once rather than after a poll
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Remove(msg->easy_handle, msg->data.result, nullptr);
        ended = true;
      }
      const Clock::time_point now = Clock::now();
      std::vector<std::pair<CURL*, engine::Status>> late;
      if (now - lastCheck_ >= kCheckEvery) {  // deadlines are far coarser than this
        lastCheck_ = now;
        for (const auto& [easy, e] : running_) {
          if (engine::Status s = e.transfer->Overdue(now); !s.ok()) late.emplace_back(easy, std::move(s));
        }
        for (auto& [easy, s] : late) Remove(easy, CURLE_OK, &s);
      }
      if (ended || !late.empty()) continue;
      polling_.store(true);
      bool changed = false;
      {
        std::lock_guard l(lock_);
        changed = changed_;
      }
      if (!changed) curl_multi_poll(multi_, nullptr, 0, running_.empty() ? 1000 : 50, nullptr);
      polling_.store(false);
    }
  }

  CURLM* multi_;
  std::thread thread_;
  std::mutex lock_;
  std::deque<Entry> waiting_;               // guarded by lock_
  std::map<std::string, HostState> hosts_;  // guarded by lock_
  bool changed_ = false;                    // guarded by lock_: a submission or a freed slot since Admit
  std::atomic<bool> polling_{false};        // the pool's thread waits, or is about to, in curl_multi_poll
  Clock::time_point lastCheck_{};           // the pool thread's own
  std::map<CURL*, Entry> running_;          // the pool thread's own
};

Pool& Shared() {
  static Pool* pool = new Pool;  // its thread runs until the process ends
  return *pool;
}

}  // namespace

int ConnectionCap() { return std::min(kMaxPooledConnections, engine::http::DefaultConnectionLimit()); }

void RunPooled(HttpTransfer& transfer, const std::string& url, std::function<void(engine::Status)> done) {
  Shared().Submit({&transfer, engine::http::HostKey(url), std::move(done)});
}

}  // namespace net
