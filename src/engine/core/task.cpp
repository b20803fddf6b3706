#include "engine/core/task.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"

namespace engine {
namespace {

// Every started task, in start order. Ended entries are nulled and compacted after
// each resume pass so that iteration never allocates.
struct Scheduler {
  std::vector<Task::Handle> running;
  std::size_t liveCount = 0;
  int depth = 0;  // nested resume passes (a task may end its own owner)
};

Scheduler& Sched() {
  static Scheduler s;
  return s;
}

void Compact() {
  Scheduler& s = Sched();
  if (s.depth != 0) return;
  std::erase(s.running, Task::Handle{});
}

void Forget(Task::Handle h) {
  Scheduler& s = Sched();
  auto it = std::find(s.running.begin(), s.running.end(), h);
  if (it != s.running.end()) {
    *it = {};
    --s.liveCount;
  }
}

void Finish(Task::promise_type& p, bool killed) {
  if (p.end->done) return;
  p.end->done = true;
  p.end->killed = killed;
  if (!p.name.empty() && trace::Enabled()) trace::Complete(p.name, static_cast<std::int64_t>(p.startedAt));
  if (killed) return;
  auto callbacks = std::move(p.end->onEnd);
  for (auto& fn : callbacks) fn();
}

bool Ready(const Task::promise_type& p) {
  const FrameClock& c = Clock();
  switch (p.wait) {
    case Task::Wait::NextFrame: return c.frameCount > p.waitFrame;
    case Task::Wait::Seconds: return c.time >= p.wakeTime;
    case Task::Wait::Until: return p.until();
    default: return false;
  }
}

void ResumeIf(bool (*pick)(const Task::promise_type&)) {
  Scheduler& s = Sched();
  ++s.depth;
  std::size_t n = s.running.size();  // tasks started during this pass wait for the next
  for (std::size_t i = 0; i < n; ++i) {
    Task::Handle h = s.running[i];
    if (!h || !pick(h.promise())) continue;
    h.promise().wait = Task::Wait::None;
    h.promise().until = nullptr;
    h.resume();
  }
  --s.depth;
  Compact();
}

}  // namespace

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  Handle parent = p.continuation;
  Finish(p, false);
  Forget(h);
  h.destroy();
  if (parent) {
    parent.promise().wait = Wait::None;
    return parent;
  }
  return std::noop_coroutine();
}

void Task::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log(LogType::Exception, std::string("task ") + (name.empty() ? "(unnamed)" : name) + " failed: " + e.what());
  } catch (...) {
    Log(LogType::Exception, "task " + (name.empty() ? std::string("(unnamed)") : name) + " failed");
  }
}

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

Task::~Task() {
  if (handle_) handle_.destroy();
}

Task&& Task::Named(std::string name) && {
  if (handle_) handle_.promise().name = std::move(name);
  return std::move(*this);
}

std::shared_ptr<TaskEnd> Task::Start(Component* owner) {
  if (!handle_) throw std::logic_error("failed to start task: it was already started or is empty");
  Handle h = std::exchange(handle_, {});
  promise_type& p = h.promise();
  p.owner = owner;
  p.startedAt = static_cast<double>(trace::NowMicros());
  auto end = p.end;
  Scheduler& s = Sched();
  s.running.push_back(h);
  ++s.liveCount;
  h.resume();
  return end;
}

Task::ChildAwaiter Task::operator co_await() && {
  return ChildAwaiter{std::exchange(handle_, {})};
}

bool Task::ChildAwaiter::await_suspend(Handle parent) {
  if (!child) return false;
  Handle started = std::exchange(child, {});
  auto end = started.promise().end;
  Task(started).Start(parent.promise().owner);
  if (end->done) return false;  // finished synchronously: carry on without suspending
  started.promise().continuation = parent;
  parent.promise().wait = Wait::Child;
  return true;
}

void NextFrame::await_suspend(Task::Handle h) noexcept {
  h.promise().wait = Task::Wait::NextFrame;
  h.promise().waitFrame = Clock().frameCount;
}

void EndOfFrame::await_suspend(Task::Handle h) noexcept { h.promise().wait = Task::Wait::EndOfFrame; }

void Seconds::await_suspend(Task::Handle h) noexcept {
  h.promise().wait = Task::Wait::Seconds;
  h.promise().wakeTime = Clock().time + seconds;
}

void Until::await_suspend(Task::Handle h) noexcept {
  h.promise().wait = Task::Wait::Until;
  h.promise().until = std::move(condition);
}

namespace tasks {

void ResumeFrame() {
  ResumeIf([](const Task::promise_type& p) { return Ready(p); });
}

void ResumeEndOfFrame() {
  ResumeIf([](const Task::promise_type& p) { return p.wait == Task::Wait::EndOfFrame; });
}

void KillOwnedBy(Component* owner) {
  Scheduler& s = Sched();
  ++s.depth;
  for (Task::Handle& h : s.running) {
    if (!h || h.promise().owner != owner) continue;
    Task::Handle dead = std::exchange(h, {});
    --s.liveCount;
    Finish(dead.promise(), true);
    dead.destroy();
  }
  --s.depth;
  Compact();
}

std::size_t Count() { return Sched().liveCount; }

}  // namespace tasks
}  // namespace engine
