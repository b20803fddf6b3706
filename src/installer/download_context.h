// What the installer's download threads share with the main thread and with each
// other, and what outlives the installer component: the exit flag, the content
// server address and data directory as published to those threads, and the
// waits between attempts at the same file.
//
// Thread safety: every member is safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace installer {

class DownloadContext {
 public:
  // Raised once the installer component is gone; download callbacks then stop.
  void Exit();
  bool exiting() const { return exit_.load(std::memory_order_acquire); }

  // Publishes the content server address and data directory for later downloads
  // (the main thread copies GameManager.webServer and .externalStorage here).
  void Publish(const std::string& webServer, const std::string& externalStorage);
  std::string webServer() const;
  std::string externalStorage() const;

  // Sleeps up to `d` on the calling thread, waking early on Exit. Returns false when
  // the installer is exiting.
  bool SleepFor(std::chrono::duration<double> d);

  // The wait before attempt n+1 at a file that failed n times in a row: none for
  // n = 0, then 0.2 s doubling up to 5 s.
  static std::chrono::duration<double> RetryDelay(int failures);

 private:
  std::atomic<bool> exit_{false};
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::string webServer_, externalStorage_;
};

}  // namespace installer
