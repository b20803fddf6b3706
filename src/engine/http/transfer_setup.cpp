/*
 * Turns a TransferSetup into options on a libcurl easy handle. SetUpTransfer applies the fixed
 * policy and the caller's choices, drawing on the CA file setting, the shared session and the
 * low-speed time, then builds the header list last and attaches it. The low-speed time is a
 * process-wide atomic that is read at each set-up, so a change affects later transfers and not
 * those already set up.
 */
#include "engine/http/transfer_setup.h"

#include <strings.h>

#include <atomic>

#include "engine/core/run_state.h"
#include "engine/http/http_settings.h"
#include "engine/http/shared_session.h"

namespace engine::http {
namespace {

std::atomic<long> g_lowSpeedSeconds{kLowSpeedTime.count()};
[[maybe_unused]] const bool reset = OnRunReset([] { g_lowSpeedSeconds = static_cast<long>(kLowSpeedTime.count()); });

}  // namespace

std::chrono::seconds LowSpeedTime() { return std::chrono::seconds(g_lowSpeedSeconds.load()); }

void SetLowSpeedTimeForTesting(std::chrono::seconds time) {
  g_lowSpeedSeconds.store(time.count() > 0 ? static_cast<long>(time.count())
                                           : static_cast<long>(kLowSpeedTime.count()));
}

void EnsureCurl() {
  // The static's initializer runs once even when threads arrive together; the others wait until it
  // has finished.
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

HeaderList::~HeaderList() { Clear(); }

void HeaderList::Add(const std::string& line) { list_ = curl_slist_append(list_, line.c_str()); }

void HeaderList::Clear() {
  curl_slist_free_all(list_);
  // Without this reset, the destructor or the next Clear would free the same list twice.
  list_ = nullptr;
}

// Expects a new or reset handle: options persist, and several below are set only under a
// condition, so an earlier verb or timeout would otherwise carry over.
void SetUpTransfer(CURL* easy, const TransferSetup& setup, HeaderList& headers) {
  curl_easy_setopt(easy, CURLOPT_URL, setup.url.c_str());
  // Keeps libcurl from using signals for timeouts, which would act on the whole process while
  // other threads run.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, setup.allowFile ? "http,https,file" : "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, setup.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));  // never Negotiate or NTLM
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host being contacted.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const std::string ca = CaFile(); !ca.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());  // copied by libcurl
    // Clears the default certificate directory, whose authorities could otherwise be accepted
    // besides those in the file.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(easy, CURLOPT_SHARE, SharedSession());
  if (setup.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (setup.method == "HEAD") {
    // A custom verb "HEAD" would leave libcurl waiting for a body that never comes; this option
    // makes it expect none.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (setup.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else {
    // This replaces just the verb text; libcurl otherwise handles the transfer as the other
    // options say.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, setup.method.c_str());
  }
  if (setup.http10ForHttps && strncasecmp(setup.url.c_str(), "https", 5) == 0) {
    // curl_easy_setopt is variadic and reads a long here, so the enum value needs the cast.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  }
  if (setup.reuseConnection) {
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // Only TLS offers HTTP/2 (by ALPN); a plain connection never multiplexes.
    if (strncasecmp(setup.url.c_str(), "https", 5) == 0) curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  }
  if (setup.freshConnection) {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  if (setup.connectTimeout.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(setup.connectTimeout.count()));
  }
  if (setup.timeout.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(setup.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(LowSpeedTime().count()));
  if (setup.receiveBufferSize > 0) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, setup.receiveBufferSize);
  // Empties the list first, so lines from an earlier set-up are not sent again.
  headers.Clear();
  for (const std::string& line : setup.headers) headers.Add(line);
  headers.Add("Expect:");
  // libcurl keeps this pointer and does not copy the lines, unlike the address string above.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
}

}  // namespace engine::http
