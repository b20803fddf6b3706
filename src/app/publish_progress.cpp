/*
 * Worker threads bump atomic counters while one drawing thread prints them every 200 ms, and the
 * destructor joins that thread before it prints the final state itself.
 */
#include "app/publish_progress.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace app {

PublishProgress::PublishProgress(std::size_t files, std::int64_t bytes) : totalFiles_(files), totalBytes_(bytes) {
  if (!::isatty(STDOUT_FILENO)) return;
  drawer_ = std::thread([this] {
    std::unique_lock g(lock_);
    while (!wake_.wait_for(g, std::chrono::milliseconds(200), [this] { return stop_; })) Draw();
  });
}

PublishProgress::~PublishProgress() {
  if (!drawer_.joinable()) return;
  {
    // The flag changes under the lock the drawer waits with, so the wake-up cannot fall between
    // its check of stop_ and its sleep.
    std::lock_guard g(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  drawer_.join();
  Draw();
  std::printf("\n");
  std::fflush(stdout);
}

void PublishProgress::FileHashed(std::int64_t bytes) {
  files_.fetch_add(1);
  bytes_.fetch_add(bytes);
}

void PublishProgress::Draw() const {
  std::printf("\rpublishing: files %zu/%zu, %.1f/%.1f MB hashed, %zu patches written\x1b[K", files_.load(), totalFiles_,
              static_cast<double>(bytes_.load()) / 1048576.0, static_cast<double>(totalBytes_) / 1048576.0,
              patches_.load());
  std::fflush(stdout);
}

}  // namespace app
