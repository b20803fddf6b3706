#include "installer/diff_hasher.h"

#include <algorithm>

#include "util/file_utils.h"

namespace installer {

DiffHasher::DiffHasher(std::vector<std::string> paths)
    : paths_(std::move(paths)), results_(paths_.size()), ready_(new std::atomic<bool>[paths_.size()]) {
  for (std::size_t i = 0; i < paths_.size(); ++i) ready_[i].store(false);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned count = std::clamp(cores - 1, 1u, 4u);
  try {
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    if (workers_.empty()) {
      stop_.store(true);
      throw;
    }
  }
}

DiffHasher::~DiffHasher() {
  stop_.store(true);
  for (std::thread& t : workers_) t.join();
}

void DiffHasher::Work() {
  for (;;) {
    if (stop_.load()) return;
    const std::size_t i = next_.fetch_add(1);
    if (i >= paths_.size()) return;
    Result& r = results_[i];
    if (!paths_[i].empty() && util::FileUtils::fileExists(paths_[i])) {
      r.exists = true;
      try {
        r.md5 = util::FileUtils::md5file(paths_[i]);
        r.hashed = true;
      } catch (const std::exception& e) {
        r.error = e.what();
      }
    }
    {
      std::lock_guard l(lock_);
      ready_[i].store(true, std::memory_order_release);
    }
    readied_.notify_all();
  }
}

const DiffHasher::Result* DiffHasher::WaitFor(std::size_t i, std::chrono::steady_clock::time_point deadline) {
  if (ready_[i].load(std::memory_order_acquire)) return &results_[i];
  std::unique_lock l(lock_);
  if (!readied_.wait_until(l, deadline, [&] { return ready_[i].load(std::memory_order_acquire); })) return nullptr;
  return &results_[i];
}

}  // namespace installer
