#include "net/web_download.h"

#include <condition_variable>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "net/web_download_internal.h"

namespace net {
namespace webdownload_internal {

// Never deleted, so a WebDownload destroyed during static teardown can still reach it.
Core& TheCore() {
  static Core* core = new Core;  // process-wide; the worker is joined by Shutdown
  return *core;
}

}  // namespace webdownload_internal

namespace {

using webdownload_internal::Core;
using webdownload_internal::TheCore;

// The worker: picks up a request within 10 ms, until its stop token is triggered.
void WorkerLoop(std::stop_token stop) {
  Core& c = TheCore();
  std::mutex idle;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    if (c.state.load(std::memory_order_acquire) != WebDownload::kRunning) {
      std::unique_lock lock(idle);
      // The predicate is constantly false, so the wait ends only on the timeout or a stop request,
      // which wakes it early.
      wake.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
      continue;
    }
    webdownload_internal::RunOnce(c, stop);
  }
}

}  // namespace

WebDownload::~WebDownload() { Shutdown(); }

bool WebDownload::Download(const std::string& webPath, const std::string& savePath, CompleteCallback complete,
                           ProgressCallback progress, bool resumeBroken) {
  Core& c = TheCore();
  // Finished (3) and failed (4) also compare as at least running (1), so an unreported result
  // blocks a new download.
  if (c.state.load(std::memory_order_acquire) >= kRunning) {
    engine::LogError("[WebDownload loading ERROR:] WebDownload loading");
    return false;
  }
  callback_ = std::move(complete);
  progressCallback_ = std::move(progress);
  c.savePath = savePath;
  c.webPath = webPath;
  c.resumeBroken = resumeBroken;
  // Progress of the new download must not show the previous one's figures.
  c.loadedSize.store(0, std::memory_order_relaxed);
  c.totalSize.store(0, std::memory_order_relaxed);
  c.fileSize.store(0, std::memory_order_relaxed);
  c.owner = this;
  // This release store pairs with the worker's acquire load and must stay after the request
  // fields, or the worker could read a stale path.
  c.state.store(kRunning, std::memory_order_release);
  // The worker outlives a single download and is started again only after Shutdown has joined it.
  if (!c.worker.joinable()) c.worker = std::jthread(WorkerLoop);
  return true;
}

void WebDownload::Tick() {
  Core& c = TheCore();
  if (c.owner != this) return;
  switch (c.state.load(std::memory_order_acquire)) {
    case kFinished: {
      // Read before going idle, because a Download started in the callback resets the sizes.
      const int size = c.fileSize.load(std::memory_order_relaxed);
      c.state.store(kIdle, std::memory_order_release);
      if (callback_) callback_(engine::Status::Ok(), size);
      break;
    }
    case kFailed: {
      const engine::Status status = c.status.ok() ? engine::Status::Failure("error") : c.status;
      c.state.store(kIdle, std::memory_order_release);
      if (callback_) callback_(status, -1);
      break;
    }
    case kRunning:
      if (progressCallback_) {
        progressCallback_(c.loadedSize.load(std::memory_order_relaxed), c.totalSize.load(std::memory_order_relaxed));
      }
      break;
    default: break;
  }
}

void WebDownload::Shutdown() {
  Core& c = TheCore();
  const bool mine = c.owner == this;
  // An instance that is not the owner leaves another's running download or pending result alone
  // and drops only its own callbacks.
  if (mine || c.state.load(std::memory_order_acquire) == kIdle) {
    if (c.worker.joinable()) {
      c.worker.request_stop();
      // Blocks the main thread until RunOnce returns; after that nothing else writes the state
      // reset below.
      c.worker.join();
      c.worker = std::jthread();
    }
    if (mine) {
      c.state.store(kIdle, std::memory_order_release);
      c.owner = nullptr;
    }
  }
  callback_ = nullptr;
  progressCallback_ = nullptr;
}

int WebDownload::state() { return TheCore().state.load(std::memory_order_acquire); }
int WebDownload::loadedSize() { return TheCore().loadedSize.load(std::memory_order_relaxed); }
int WebDownload::totalSize() { return TheCore().totalSize.load(std::memory_order_relaxed); }
int WebDownload::fileSize() { return TheCore().fileSize.load(std::memory_order_relaxed); }

}  // namespace net
