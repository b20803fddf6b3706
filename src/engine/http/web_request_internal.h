// What the main thread and the engine's request thread share about one transfer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine::webrequest_internal {

// Bytes the request thread may hold for one transfer before it stops reading
// until the main thread has taken them.
inline constexpr std::size_t kMaxPendingBytes = 4 << 20;

struct Transfer {
  // Set before Start; read-only afterwards.
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  bool hasBody = false;
  long timeoutSeconds = 0;

  // Written by the request thread, taken by the main thread, both under `lock`.
  std::mutex lock;
  bool headSeen = false;
  long responseCode = 0;
  std::int64_t contentLength = -1;
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  std::vector<std::uint8_t> pending;
  bool paused = false;    // reading stopped until `pending` is taken and Resume called
  bool finished = false;  // no more news after this
  bool networkError = false;
  std::string error;
};

// Request-thread side; callable from the main thread.
void Start(std::shared_ptr<Transfer> transfer);   // queues the transfer, starting the thread
void Cancel(std::shared_ptr<Transfer> transfer);  // drops it; it finishes as aborted
void Resume(std::shared_ptr<Transfer> transfer);  // reading may go on
void Shutdown();                                  // aborts all and joins the thread

}  // namespace engine::webrequest_internal
