#include "engine/core/task.h"

#include <stdexcept>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"

namespace engine {
namespace {

// Event: waiting for code that knows the event to end the wait (completion.h).
enum class Wait : std::uint8_t { None, NextFrame, EndOfFrame, Seconds, Until, Child, Event };

// One started task and what it waits for, kept beside the others so that a pass
// touches only the tasks that are due.
struct Entry {
  Task::Handle task;
  Wait wait = Wait::None;
  std::uint64_t waitFrame = 0;  // NextFrame: resume in a frame after this one
  double wakeTime = 0;          // Seconds: resume once Time reaches this
};

constexpr std::size_t kFetchAhead = 32;

// Every started task, in start order. An ended task's entry is nulled at once (its
// promise knows its slot) and the list is compacted after each resume pass, or once
// half of it is holes, so that ending a task costs O(1) and iteration never allocates.
struct Scheduler {
  std::vector<Entry> running;
  std::size_t liveCount = 0;
  std::size_t holes = 0;
  std::size_t endOfFrameWaits = 0;  // the end-of-frame pass is skipped while none waits
  int depth = 0;  // nested resume passes (a task may end its own owner)
};

Scheduler& Sched() {
  static Scheduler s;
  return s;
}

void Compact() {
  Scheduler& s = Sched();
  if (s.depth != 0 || s.holes == 0) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.running.size(); ++i) {
    if (!s.running[i].task) continue;
    if (i != kept) {
      s.running[kept] = s.running[i];
      s.running[kept].task.promise().slot = kept;
    }
    ++kept;
  }
  s.running.resize(kept);
  s.holes = 0;
}

void CompactIfSparse() {
  Scheduler& s = Sched();
  if (s.holes * 2 > s.running.size()) Compact();
}

}  // namespace

// The component's list of tasks, which only the scheduler touches.
struct TaskOwnership {
  static OwnedTasks& Of(Component& owner) { return owner.ownedTasks_; }
};

namespace {

void Link(Task::promise_type& p) {
  if (!p.owner) return;
  OwnedTasks& list = TaskOwnership::Of(*p.owner);
  p.prevOwned = list.last;
  p.nextOwned = nullptr;
  (list.last ? list.last->nextOwned : list.first) = &p;
  list.last = &p;
}

void Unlink(Task::promise_type& p) {
  if (!p.owner) return;
  OwnedTasks& list = TaskOwnership::Of(*p.owner);
  (p.prevOwned ? p.prevOwned->nextOwned : list.first) = p.nextOwned;
  (p.nextOwned ? p.nextOwned->prevOwned : list.last) = p.prevOwned;
  p.prevOwned = p.nextOwned = nullptr;
}

void Forget(Task::Handle h) {
  Scheduler& s = Sched();
  Task::promise_type& p = h.promise();
  Unlink(p);
  if (p.slot < s.running.size() && s.running[p.slot].task == h) {
    if (s.running[p.slot].wait == Wait::EndOfFrame) --s.endOfFrameWaits;
    s.running[p.slot] = {};
    --s.liveCount;
    ++s.holes;
  }
}

void Finish(Task::promise_type& p, bool killed) {
  Task::Record& r = *p.record;
  if (r.end.done) return;
  r.end.done = true;
  r.end.killed = killed;
  if (!r.name.empty() && trace::Enabled()) trace::Complete(r.name, static_cast<std::int64_t>(r.startedAt));
  if (killed) return;
  auto callbacks = std::move(r.end.onEnd);
  for (auto& fn : callbacks) fn();
}

// The entry of a running task (its slot is kept up to date by Compact).
Entry& EntryOf(Task::Handle h) { return Sched().running[h.promise().slot]; }

bool Ready(const Entry& e) {
  const FrameClock& c = Clock();
  switch (e.wait) {
    case Wait::NextFrame: return c.frameCount > e.waitFrame;
    case Wait::Seconds: return c.time >= e.wakeTime;
    case Wait::Until: return e.task.promise().record->until();
    default: return false;
  }
}

void ResumeIf(bool (*pick)(const Entry&)) {
  Scheduler& s = Sched();
  ++s.depth;
  std::size_t n = s.running.size();  // tasks started during this pass wait for the next
  for (std::size_t i = 0; i < n; ++i) {
    // Coroutine frames lie apart in memory: fetch a few ahead, as the scene's walk does.
    if (i + kFetchAhead < n && s.running[i + kFetchAhead].task) {
      const char* ahead = static_cast<const char*>(s.running[i + kFetchAhead].task.address());
      for (int line = 0; line < 3; ++line) __builtin_prefetch(ahead + 64 * line);
    }
    if (!s.running[i].task || !pick(s.running[i])) continue;
    Entry& e = s.running[i];  // looked up again: a condition may have started a task
    Task::Handle h = e.task;
    if (e.wait == Wait::Until) h.promise().record->until = nullptr;
    if (e.wait == Wait::EndOfFrame) --s.endOfFrameWaits;
    e.wait = Wait::None;  // `e` may move once the task runs: it can start others
    h.resume();
  }
  --s.depth;
  Compact();
}

}  // namespace

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  Handle parent = p.continuation;
  Forget(h);  // first, so that an end callback that ends the owner does not end this task twice
  Finish(p, false);
  h.destroy();
  if (parent) {
    EntryOf(parent).wait = Wait::None;
    return parent;
  }
  return std::noop_coroutine();
}

void Task::promise_type::unhandled_exception() {
  const std::string& name = record->name;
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
  if (handle_) handle_.promise().record->name = std::move(name);
  return std::move(*this);
}

std::shared_ptr<TaskEnd> Task::Start(Component* owner) {
  if (!handle_) throw std::logic_error("failed to start task: it was already started or is empty");
  Handle h = std::exchange(handle_, {});
  promise_type& p = h.promise();
  p.owner = owner;
  p.record->startedAt = static_cast<double>(trace::NowMicros());
  auto end = p.End();
  Scheduler& s = Sched();
  p.slot = s.running.size();
  s.running.push_back({h});
  ++s.liveCount;
  Link(p);
  h.resume();
  return end;
}

Task::ChildAwaiter Task::operator co_await() && {
  return ChildAwaiter{std::exchange(handle_, {})};
}

bool Task::ChildAwaiter::await_suspend(Handle parent) {
  if (!child) return false;
  Handle started = std::exchange(child, {});
  auto end = started.promise().End();
  Task(started).Start(parent.promise().owner);
  if (end->done) return false;  // finished synchronously: carry on without suspending
  started.promise().continuation = parent;
  EntryOf(parent).wait = Wait::Child;
  return true;
}

void NextFrame::await_suspend(Task::Handle h) noexcept {
  Entry& e = EntryOf(h);
  e.wait = Wait::NextFrame;
  e.waitFrame = Clock().frameCount;
}

void EndOfFrame::await_suspend(Task::Handle h) noexcept {
  EntryOf(h).wait = Wait::EndOfFrame;
  ++Sched().endOfFrameWaits;
}

void Seconds::await_suspend(Task::Handle h) noexcept {
  Entry& e = EntryOf(h);
  e.wait = Wait::Seconds;
  e.wakeTime = Clock().time + seconds;
}

void Until::await_suspend(Task::Handle h) noexcept {
  EntryOf(h).wait = Wait::Until;
  h.promise().record->until = std::move(condition);
}

namespace tasks {

void ResumeFrame() {
  ResumeIf(Ready);
}

void ResumeEndOfFrame() {
  if (Sched().endOfFrameWaits == 0) return;
  ResumeIf([](const Entry& e) { return e.wait == Wait::EndOfFrame; });
}

void KillOwnedBy(Component* owner) {
  Scheduler& s = Sched();
  OwnedTasks& list = TaskOwnership::Of(*owner);
  if (!list.first) return;
  ++s.depth;
  while (Task::promise_type* p = list.first) {  // killing one may end or start others
    Task::Handle dead = Task::Handle::from_promise(*p);
    Forget(dead);
    Finish(*p, true);
    dead.destroy();
  }
  --s.depth;
  CompactIfSparse();
}

std::size_t Count() { return Sched().liveCount; }

void WaitForEvent(Task::Handle h) { EntryOf(h).wait = Wait::Event; }

void EndEventWait(Task::Handle h, bool now) {
  Entry& e = EntryOf(h);
  if (e.task != h || e.wait != Wait::Event) return;
  if (now) {
    e.wait = Wait::None;
    h.resume();
  } else {
    e.wait = Wait::Until;
    h.promise().record->until = [] { return true; };
  }
}

}  // namespace tasks
}  // namespace engine
