#include "net/callback_threads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace net {
namespace {

constexpr std::chrono::seconds kIdleEnd{5};

struct Threads {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  int idle = 0;  // threads waiting for a task and not yet woken for one

  void Work() {
    std::unique_lock l(lock);
    for (;;) {
      ++idle;
      const bool got = wake.wait_for(l, kIdleEnd, [&] { return !tasks.empty(); });
      --idle;
      if (!got) return;
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      l.unlock();
      task();  // never throws: the posting side catches what it runs
      task = nullptr;
      l.lock();
    }
  }
};

Threads& State() {
  static Threads* threads = new Threads;  // outlives every detached thread
  return *threads;
}

}  // namespace

void PostToCallbackThread(std::function<void()> task) {
  Threads& s = State();
  std::unique_lock l(s.lock);
  const bool start = static_cast<int>(s.tasks.size()) >= s.idle;
  s.tasks.push_back(std::move(task));
  if (!start) {
    l.unlock();
    s.wake.notify_one();
    return;
  }
  try {
    std::thread([&s] { s.Work(); }).detach();
  } catch (...) {
    if (s.idle == 0) {
      s.tasks.pop_back();
      throw;
    }
  }
}

}  // namespace net
