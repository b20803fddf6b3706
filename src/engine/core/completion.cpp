#include "engine/core/completion.h"

namespace engine {

void Completion::Awaiter::await_suspend(Task::Handle h) {
  h.promise().wait = Task::Wait::Event;
  event->waiters_.push_back({h, h.promise().end});
}

std::vector<Completion::Waiter> Completion::TakeWaiters() {
  fired_ = true;
  return std::exchange(waiters_, {});
}

void Completion::Fire() {
  if (fired_) return;
  for (Waiter& w : TakeWaiters()) {
    if (w.end->done || w.task.promise().wait != Task::Wait::Event) continue;
    w.task.promise().wait = Task::Wait::None;
    w.task.resume();
  }
}

void Completion::FireLater() {
  if (fired_) return;
  for (Waiter& w : TakeWaiters()) {
    if (w.end->done || w.task.promise().wait != Task::Wait::Event) continue;
    w.task.promise().wait = Task::Wait::Until;
    w.task.promise().until = [] { return true; };
  }
}

}  // namespace engine
