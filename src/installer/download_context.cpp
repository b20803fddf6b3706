/*
 * Carries an exit flag and two published strings between threads under one mutex, and lets a
 * thread sleep until its time is up or the exit is raised. Readers receive copies, so a later
 * Publish does not alter a string already in use.
 */
#include "installer/download_context.h"

#include <algorithm>
#include <cmath>

namespace installer {

void DownloadContext::Exit() {
  {
    // Set under the lock so that a thread in SleepFor cannot test the flag, miss the change and
    // then sleep through the notify.
    std::lock_guard g(lock_);
    exit_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

void DownloadContext::Publish(const std::string& webServer, const std::string& externalStorage) {
  std::lock_guard g(lock_);
  webServer_ = webServer;
  externalStorage_ = externalStorage;
}

std::string DownloadContext::webServer() const {
  std::lock_guard g(lock_);
  return webServer_;
}

std::string DownloadContext::externalStorage() const {
  std::lock_guard g(lock_);
  return externalStorage_;
}

bool DownloadContext::SleepFor(std::chrono::duration<double> d) {
  std::unique_lock g(lock_);
  wake_.wait_for(g, d, [this] { return exit_.load(std::memory_order_acquire); });
  return !exit_.load(std::memory_order_acquire);
}

std::chrono::duration<double> DownloadContext::RetryDelay(int failures) {
  if (failures <= 0) return std::chrono::duration<double>(0);
  // One failure gives 0.2 s, two 0.4 s, five 3.2 s; six would give 6.4 s and are cut to 5 s.
  double seconds = 0.2 * std::pow(2.0, std::min(failures - 1, 10));
  return std::chrono::duration<double>(std::min(seconds, 5.0));
}

}  // namespace installer
