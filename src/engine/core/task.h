// Frame-scheduled tasks: C++20 coroutines that the frame loop resumes.
//
// A task runs synchronously from Start until its first wait. Waits are the next
// frame, the end of the frame, a number of seconds, another task (started at once,
// inheriting the owner, and awaited), or a condition checked once per frame. Every
// started task has an owner (a component); it ends when its owner is destroyed.
//
// Thread safety: main thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Component;

// Shared end state of one task; outlives the coroutine so that holders (scripts)
// can ask whether it ended and be told when it does.
struct TaskEnd {
  bool done = false;
  bool killed = false;                       // ended because its owner was destroyed
  std::vector<std::function<void()>> onEnd;  // called once, when the task completes
};

class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // What a task keeps apart from its coroutine frame, so that the frame, which every
  // resume touches, stays small: the end state and what only starts, condition waits
  // and ends read.
  struct Record {
    TaskEnd end;
    std::function<bool()> until;  // Until: resume once this answers true
    std::string name;
    double startedAt = 0;
    Handle task;          // the coroutine, while it is started and not ended
    Handle continuation;  // the task awaiting this one, if any
    Component* owner = nullptr;
    Record* prevOwned = nullptr;  // the owner's tasks, in start order
    Record* nextOwned = nullptr;
  };

  struct promise_type {
    std::size_t slot = 0;  // its place in the scheduler's list, which holds its wait
    std::shared_ptr<Record> record = std::make_shared<Record>();

    // Coroutine frames come from the block pool: the frames of many tasks lie side
    // by side, and a resume pass reads them in order.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;

    // The end state, sharing the record's lifetime.
    std::shared_ptr<TaskEnd> End() const { return {record, &record->end}; }

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept;
  ~Task();

  // True when this object still holds an unstarted coroutine.
  bool valid() const { return static_cast<bool>(handle_); }

  // The shared end state (valid before and after Start).
  std::shared_ptr<TaskEnd> end() const { return handle_ ? handle_.promise().End() : nullptr; }

  // Names the task for traces and logs; returns *this.
  Task&& Named(std::string name) &&;

  // Hands the coroutine to the scheduler under `owner` and runs it to its first
  // wait. Returns the end state. Throws std::logic_error if already started or empty.
  std::shared_ptr<TaskEnd> Start(Component* owner);

  // Awaiting a task starts it at once under the awaiting task's owner.
  struct ChildAwaiter {
    Handle child;
    bool await_ready() noexcept { return false; }
    bool await_suspend(Handle parent);
    void await_resume() noexcept {}
  };
  ChildAwaiter operator co_await() &&;

 private:
  explicit Task(Handle h) : handle_(h) {}
  Handle handle_;
};

// The tasks that one component owns, in start order; kept by the scheduler so that
// ending them with their owner touches only them.
struct OwnedTasks {
  Task::Record* first = nullptr;
  Task::Record* last = nullptr;
};

// Awaitables.
struct NextFrame {
  bool await_ready() noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() noexcept {}
};
struct EndOfFrame {
  bool await_ready() noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() noexcept {}
};
struct Seconds {
  double seconds;
  bool await_ready() noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() noexcept {}
};
struct Until {
  std::function<bool()> condition;
  bool await_ready() { return condition(); }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() noexcept {}
};

namespace tasks {

// Resumes the tasks whose next-frame, seconds or condition wait is over. Called by
// the frame loop once per frame, after the per-frame hooks.
void ResumeFrame();

// Resumes the tasks waiting for the end of the frame.
void ResumeEndOfFrame();

// Ends every task owned by `owner`, without completing them.
void KillOwnedBy(Component* owner);

// Number of tasks started and not yet ended.
std::size_t Count();

// Marks the suspending task `h` as waiting for an event (completion.h): no resume
// pass resumes it until EndEventWait.
void WaitForEvent(Task::Handle h);

// Ends the event wait of the live task `h`: resumes it now, or, with `now` false,
// leaves it to the next resume pass. Does nothing when `h` no longer waits for an event.
void EndEventWait(Task::Handle h, bool now);

}  // namespace tasks
}  // namespace engine
