// The progress line of `conch publish`: files hashed, bytes hashed and patches
// written, redrawn in place a few times a second while standard output is a
// terminal (nothing is drawn otherwise).
//
// Thread safety: the counters may be added to from any thread; construction and
// destruction on one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace app {

class PublishProgress {
 public:
  // Starts drawing when standard output is a terminal; `files` and `bytes` are the
  // totals the counts go up to.
  PublishProgress(std::size_t files, std::int64_t bytes);
  // Draws the last state and ends the line.
  ~PublishProgress();
  PublishProgress(const PublishProgress&) = delete;
  PublishProgress& operator=(const PublishProgress&) = delete;

  void FileHashed(std::int64_t bytes);
  void PatchWritten() { patches_.fetch_add(1); }

 private:
  void Draw() const;

  std::size_t totalFiles_;
  std::int64_t totalBytes_;
  std::atomic<std::size_t> files_{0}, patches_{0};
  std::atomic<std::int64_t> bytes_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread drawer_;
};

}  // namespace app
