/*
 * Keeps process-wide HTTP settings and counts the connections in use per host. AcquireConnection
 * blocks on a condition variable until its host's count is below the limit, and ReleaseConnection
 * and SetDefaultConnectionLimit wake the waiters to check again. One mutex guards all of this
 * except the body limit, which is a separate atomic.
 */
#include "engine/http/http_settings.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include <curl/curl.h>

#include "engine/core/run_state.h"

namespace engine::http {
namespace {

struct Limits {
  std::mutex lock;
  std::condition_variable changed;
  int limit = kDefaultConnectionLimit;
  // Slots held per host key; an entry is erased when its last slot is released.
  std::map<std::string, int> inUse;
  int streams = kDefaultStreamLimit;
  std::string caFile;
};

Limits& State() {
  static Limits* limits = new Limits;
  [[maybe_unused]] static const bool reset =
      engine::OnRunReset([] { SetDefaultConnectionLimit(kDefaultConnectionLimit); });
  return *limits;
}

std::atomic<std::int64_t> g_memoryBodyLimit{kDefaultMemoryBodyLimit};

}  // namespace

std::int64_t MemoryBodyLimit() { return g_memoryBodyLimit.load(); }

void SetMemoryBodyLimit(std::int64_t bytes) { g_memoryBodyLimit.store(bytes > 0 ? bytes : kDefaultMemoryBodyLimit); }

int DefaultConnectionLimit() {
  Limits& s = State();
  std::lock_guard lock(s.lock);
  return s.limit;
}

void SetDefaultConnectionLimit(int limit) {
  Limits& s = State();
  {
    std::lock_guard lock(s.lock);
    s.limit = limit < 1 ? 1 : limit;
  }
  // Wakes all waiters, since a raised limit can admit several. A lowered one takes no slot back:
  // with 3 held and a limit of 2, the next acquire waits until 1 is left.
  s.changed.notify_all();
}

int StreamLimit() {
  Limits& s = State();
  std::lock_guard lock(s.lock);
  return s.streams;
}

void SetStreamLimit(int limit) {
  Limits& s = State();
  std::lock_guard lock(s.lock);
  s.streams = limit < 1 ? 1 : limit;
}

std::string CaFile() {
  Limits& s = State();
  std::lock_guard lock(s.lock);
  return s.caFile;
}

void SetCaFile(std::string path) {
  Limits& s = State();
  std::lock_guard lock(s.lock);
  s.caFile = std::move(path);
}

void AcquireConnection(const std::string& hostKey) {
  Limits& s = State();
  std::unique_lock lock(s.lock);
  // The count is checked and raised under the same lock, so two threads cannot both take the last
  // slot.
  s.changed.wait(lock, [&] { return s.inUse[hostKey] < s.limit; });
  ++s.inUse[hostKey];
}

void ReleaseConnection(const std::string& hostKey) {
  Limits& s = State();
  {
    std::lock_guard lock(s.lock);
    auto it = s.inUse.find(hostKey);
    if (it != s.inUse.end() && --it->second <= 0) s.inUse.erase(it);
  }
  // Waiters for all hosts share one condition variable, so waking a single one could pick a thread
  // whose host is still full.
  s.changed.notify_all();
}

std::string HostKey(const std::string& url) {
  CURLU* u = curl_url();
  std::string key = url;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      key = std::string(scheme) + "://" + host + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return key;
}

}  // namespace engine::http
