/*
 * Runs posted jobs on one to four background threads that share a single queue. The pool is
 * created on first use; jobs start in posting order but may finish in another. Holding keeps
 * queued jobs from starting, without pausing those already running.
 */
#include "engine/bundles/bundle_read_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

class ReadPool {
 public:
  ReadPool() {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~ReadPool() {
    {
      std::lock_guard g(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Hold(bool hold) {
    {
      std::lock_guard g(lock_);
      held_ = hold;
    }
    wake_.notify_all();
  }

  void Post(std::function<void()> job) {
    {
      std::lock_guard g(lock_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock g(lock_);
        wake_.wait(g, [this] { return stopping_ || (!held_ && !jobs_.empty()); });
        // Stopping wins over waiting jobs: those still queued at shutdown are dropped, while
        // running ones finish before join returns.
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs with the lock released, so a job may post more. It must not throw, as an exception
      // leaving the thread ends the process.
      job();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  bool held_ = false;
  std::vector<std::thread> threads_;  // last: they start once the rest exists
};

ReadPool& Pool() {
  static ReadPool pool;
  return pool;
}

}  // namespace

void PostBundleRead(std::function<void()> job) { Pool().Post(std::move(job)); }

void HoldBundleReads(bool hold) { Pool().Hold(hold); }

}  // namespace engine
