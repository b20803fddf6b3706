/*
 * Sends one blocking HEAD request through curl and returns the length found in the response head.
 * Transport errors and refused statuses both end up in one status, which is logged before -1 is
 * returned.
 */
#include "installer/remote_size.h"

#include <chrono>
#include <memory>

#include <curl/curl.h>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/http/http_settings.h"
#include "engine/http/transfer_setup.h"
#include "net/http_transfer.h"

namespace installer {

std::int64_t GetRemoteFileSize(const std::string& url) {
  engine::LogInfo("GetRemoteFileSize url=" + url);
  engine::http::EnsureCurl();
  engine::http::HeaderList headers;  // outlives the handle that sends it
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    engine::LogError("message=failed to create a curl handle");
    return -1;
  }
  const std::chrono::milliseconds timeout(10000);
  engine::http::SetUpTransfer(easy.get(), {.url = url, .method = "HEAD", .connectTimeout = timeout}, headers);
  // Declared outside the block so the reason survives the transfer and the connection slot, both
  // released before it is logged.
  engine::Status status;
  {
    engine::http::ConnectionSlot slot(engine::http::HostKey(url));
    // A status such as 404 is turned into a failure carrying the status line; body bytes are
    // accepted and dropped, since just the head matters.
    net::HttpTransfer transfer(
        easy.get(), {timeout, timeout, true},
        [](const net::ResponseHead& head) {
          return head.status >= 400 ? engine::Status::Failure(head.statusLine) : engine::Status::Ok();
        },
        [](const char*, std::size_t) { return engine::Status::Ok(); });
    status = transfer.Run();
    if (status.ok()) {
      std::int64_t size = transfer.head().contentLength;
      engine::LogInfo("GetRemoteFileSize remoteFileSize=" + std::to_string(size));
      return size;
    }
  }
  engine::LogError("message=" + status.message());
  return -1;
}

}  // namespace installer
