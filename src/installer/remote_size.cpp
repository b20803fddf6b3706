#include "installer/remote_size.h"

#include <chrono>
#include <memory>

#include <curl/curl.h>

#include "engine/http/http_settings.h"
#include "engine/core/log.h"
#include "net/http_transfer.h"

namespace installer {

std::int64_t GetRemoteFileSize(const std::string& url) {
  engine::LogInfo("GetRemoteFileSize url=" + url);
  net::EnsureCurl();
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    engine::LogError("message=failed to create a curl handle");
    return -1;
  }
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  const std::chrono::milliseconds timeout(10000);
  std::optional<std::string> error;
  {
    engine::http::ConnectionSlot slot(engine::http::HostKey(url));
    net::HttpTransfer transfer(
        e, {timeout, timeout, true},
        [](const net::ResponseHead& head) -> std::optional<std::string> {
          if (head.status >= 400) return head.statusLine;
          return std::nullopt;
        },
        [](const char*, std::size_t) -> std::optional<std::string> { return std::nullopt; });
    error = transfer.Run();
    if (!error) {
      std::int64_t size = transfer.head().contentLength;
      engine::LogInfo("GetRemoteFileSize remoteFileSize=" + std::to_string(size));
      return size;
    }
  }
  engine::LogError("message=" + *error);
  return -1;
}

}  // namespace installer
