// The process-wide state of WebDownload, shared by the main thread and the worker.
//
// Hand-over: the main thread writes the request fields, then `state` = 1 (release);
// the worker reads `state` (acquire), then the fields. The worker writes `status` and
// the sizes, then `state` = 3 or 4 (release); the main thread reads `state`
// (acquire), then `status`. Only the main thread sets `state` back to 0.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/core/status.h"

namespace net {

class WebDownload;

namespace webdownload_internal {

struct Core {
  std::atomic<int> state{0};
  std::atomic<std::int32_t> loadedSize{0};
  std::atomic<std::int32_t> fileSize{0};
  std::atomic<std::int32_t> totalSize{0};
  engine::Status status;  // worker-written while state is 1

  // Request fields: main-written while state is 0.
  std::string savePath;
  std::string webPath;
  bool resumeBroken = false;

  // Main thread only.
  const WebDownload* owner = nullptr;
  std::jthread worker;
};

Core& TheCore();

// Runs the requested download (state 1) to state 3 or 4. A stop request aborts it.
void RunOnce(Core& core, std::stop_token stop);

}  // namespace webdownload_internal
}  // namespace net
