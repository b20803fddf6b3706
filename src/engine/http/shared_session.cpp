#include "engine/http/shared_session.h"

#include <mutex>

#include "engine/http/transfer_setup.h"

namespace engine::http {
namespace {

// One lock per kind of shared data, so a lookup never waits for a session store.
std::mutex g_locks[CURL_LOCK_DATA_LAST];

void Lock(CURL*, curl_lock_data data, curl_lock_access, void*) { g_locks[data].lock(); }
void Unlock(CURL*, curl_lock_data data, void*) { g_locks[data].unlock(); }

}  // namespace

CURLSH* SharedSession() {
  static CURLSH* const share = [] {
    EnsureCurl();
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return share;
}

}  // namespace engine::http
