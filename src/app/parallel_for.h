// Running one job per index on every core: the content tools hash files and build
// patches this way.
//
// Thread safety: `job` is called from several threads at once, each index once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

// Calls job(i) for every i below `count` on up to one thread per core and waits for
// all. The first exception a job throws is rethrown here once every thread has
// stopped; jobs not yet started are then skipped.
template <typename Job>
void ParallelFor(std::size_t count, const Job& job) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        job(i);
      } catch (...) {
        std::lock_guard g(failureLock);
        if (!failure) failure = std::current_exception();
        next.store(count);
      }
    }
  };
  std::size_t threads = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
