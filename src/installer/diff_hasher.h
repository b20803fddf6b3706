// The resource diff's hashing, beside the frames: a few worker threads look up and
// hash the data directory's copies of the diff's entries, in the diff's order, while
// the main thread takes the results in that order as they become ready.
//
// Thread safety: construct, read and destroy on one thread (the main thread); the
// workers are the object's own. The destructor stops them (after the file each is
// hashing) and joins them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace installer {

class DiffHasher {
 public:
  struct Result {
    bool exists = false;  // a file (not a directory) stands at the path
    bool hashed = false;  // false with `error` when it exists but could not be read
    std::string md5;      // lower-case hex
    std::string error;
  };

  // Starts on `paths` (an empty path is skipped: its result says it does not exist)
  // with min(4, cores - 1), at least 1, workers.
  explicit DiffHasher(std::vector<std::string> paths);
  ~DiffHasher();
  DiffHasher(const DiffHasher&) = delete;
  DiffHasher& operator=(const DiffHasher&) = delete;

  // The result of entry `i`, waiting for it until `deadline`; null when it is not
  // ready by then.
  const Result* WaitFor(std::size_t i, std::chrono::steady_clock::time_point deadline);

 private:
  void Work();

  std::vector<std::string> paths_;
  std::vector<Result> results_;
  std::unique_ptr<std::atomic<bool>[]> ready_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex lock_;  // only for the wake-up of a waiting reader
  std::condition_variable readied_;
  std::vector<std::thread> workers_;
};

}  // namespace installer
