// A one-shot event that frame-scheduled tasks wait for without polling: the code
// that ends the work fires it, and the waiting tasks go on at once, inside that
// call, in the order they began to wait.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/task.h"

namespace engine {

class Completion {
 public:
  bool fired() const { return fired_; }

  // Marks the event fired and resumes every task waiting for it, now. Tasks
  // ended meanwhile (their owner destroyed) are skipped. Later calls do nothing.
  void Fire();
  // Marks the event fired and leaves the waiting tasks to the scheduler's next
  // resume pass; for code that must not run other tasks, such as a task's
  // clean-up while tasks are being ended.
  void FireLater();

  // `co_await completion` goes on at once when it has fired, else suspends the
  // task until it fires.
  struct Awaiter {
    Completion* event;
    bool await_ready() const noexcept { return event->fired_; }
    void await_suspend(Task::Handle h);
    void await_resume() noexcept {}
  };
  Awaiter operator co_await() { return Awaiter{this}; }

 private:
  struct Waiter {
    Task::Handle task;
    std::shared_ptr<TaskEnd> end;
  };
  std::vector<Waiter> TakeWaiters();

  bool fired_ = false;
  std::vector<Waiter> waiters_;
};

}  // namespace engine
