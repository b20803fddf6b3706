#include "net/callback_threads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace net {
namespace {

constexpr std::chrono::seconds kIdleEnd{5};

// The queued tasks are handed out like a baton: at most one thread is called for
// the queue's head at a time, and the thread that takes a task calls the next one
// before it runs its own, so a burst of posts costs its poster one wake-up, while no
// task waits for a thread that is busy.
struct Threads {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  int idle = 0;         // threads waiting for a task
  bool called = false;  // a thread was woken or started for the queue's head and has not taken a task yet

  // With the lock held: when tasks wait and no thread is called for them, wakes an
  // idle one or starts one. Throws std::system_error when none can be started.
  void Call() {
    if (tasks.empty() || called) return;
    if (idle > 0) {
      wake.notify_one();
    } else {
      std::thread([this] { Work(); }).detach();
    }
    called = true;
  }

  void Work() {
    std::unique_lock l(lock);
    for (;;) {
      if (tasks.empty()) {
        ++idle;
        const bool got = wake.wait_for(l, kIdleEnd, [&] { return !tasks.empty(); });
        --idle;
        if (!got) return;
      }
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      called = false;
      try {
        Call();
      } catch (const std::exception&) {  // no thread to be had: this one comes back for the rest
      }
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
  std::lock_guard l(s.lock);
  s.tasks.push_back(std::move(task));
  try {
    s.Call();
  } catch (...) {
    s.tasks.pop_back();
    throw;
  }
}

}  // namespace net
