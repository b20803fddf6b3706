/*
 * Parks waiting tasks with their end records, then hands them back to the scheduler once.
 */
#include "engine/core/completion.h"

namespace engine {

void Completion::Awaiter::await_suspend(Task::Handle h) {
  tasks::WaitForEvent(h);
  event->waiters_.push_back({h, h.promise().End()});
}

std::vector<Completion::Waiter> Completion::TakeWaiters() {
  // Set before tasks resume, so one that awaits again goes straight on instead of joining the
  // list.
  fired_ = true;
  return std::exchange(waiters_, {});
}

void Completion::Fire() {
  if (fired_) return;
  for (Waiter& w : TakeWaiters())
    if (!w.end->done) tasks::EndEventWait(w.task, true);
}

void Completion::FireLater() {
  if (fired_) return;
  for (Waiter& w : TakeWaiters())
    if (!w.end->done) tasks::EndEventWait(w.task, false);
}

}  // namespace engine
