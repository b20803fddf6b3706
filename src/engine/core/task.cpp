#include "engine/core/task.h"

#include <cstddef>
#include <stdexcept>

#include "engine/core/block_pool.h"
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
  union {
    std::uint64_t waitFrame = 0;  // NextFrame: resume in a frame after this one
    double wakeTime;              // Seconds: resume once Time reaches this
  };
  Wait wait = Wait::None;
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
  int depth = 0;                    // nested resume passes (a task may end its own owner)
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

void Link(Task::Record& r) {
  if (!r.owner) return;
  OwnedTasks& list = TaskOwnership::Of(*r.owner);
  r.prevOwned = list.last;
  r.nextOwned = nullptr;
  (list.last ? list.last->nextOwned : list.first) = &r;
  list.last = &r;
}

void Unlink(Task::Record& r) {
  if (!r.owner) return;
  OwnedTasks& list = TaskOwnership::Of(*r.owner);
  (r.prevOwned ? r.prevOwned->nextOwned : list.first) = r.nextOwned;
  (r.nextOwned ? r.nextOwned->prevOwned : list.last) = r.prevOwned;
  r.prevOwned = r.nextOwned = nullptr;
}

void Forget(Task::Handle h) {
  Scheduler& s = Sched();
  Task::promise_type& p = h.promise();
  Unlink(*p.record);
  p.record->task = {};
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
  Handle parent = p.record->continuation;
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

void* Task::promise_type::operator new(std::size_t size) {
  return block_pool::Allocate(size, alignof(std::max_align_t));
}

void Task::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  block_pool::Free(frame, size, alignof(std::max_align_t));
}

Task&& Task::Named(std::string name) && {
  if (handle_) handle_.promise().record->name = std::move(name);
  return std::move(*this);
}

std::shared_ptr<TaskEnd> Task::Start(Component* owner) {
  if (!handle_) throw std::logic_error("failed to start task: it was already started or is empty");
  Handle h = std::exchange(handle_, {});
  promise_type& p = h.promise();
  Record& r = *p.record;
  r.owner = owner;
  r.task = h;
  r.startedAt = static_cast<double>(trace::NowMicros());
  auto end = p.End();
  Scheduler& s = Sched();
  p.slot = s.running.size();
  s.running.push_back({h, {}, Wait::None});
  ++s.liveCount;
  Link(r);
  h.resume();
  return end;
}

Task::ChildAwaiter Task::operator co_await() && { return ChildAwaiter{std::exchange(handle_, {})}; }

bool Task::ChildAwaiter::await_suspend(Handle parent) {
  if (!child) return false;
  Handle started = std::exchange(child, {});
  auto end = started.promise().End();
  Task(started).Start(parent.promise().record->owner);
  if (end->done) return false;  // finished synchronously: carry on without suspending
  started.promise().record->continuation = parent;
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

void ResumeFrame() { ResumeIf(Ready); }

void ResumeEndOfFrame() {
  if (Sched().endOfFrameWaits == 0) return;
  ResumeIf([](const Entry& e) { return e.wait == Wait::EndOfFrame; });
}

void KillOwnedBy(Component* owner) {
  Scheduler& s = Sched();
  OwnedTasks& list = TaskOwnership::Of(*owner);
  if (!list.first) return;
  ++s.depth;
  while (Task::Record* r = list.first) {  // killing one may end or start others
    Task::Handle dead = r->task;
    Forget(dead);
    Finish(dead.promise(), true);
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
