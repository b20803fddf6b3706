#include "engine/platform/sdk/event_queue.h"

#include <deque>
#include <mutex>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/time.h"

namespace engine::standin {
namespace {

struct Timed {
  double due;
  std::function<void()> fn;
};

struct Queue {
  std::mutex lock;
  std::vector<std::function<void()>> posted;  // from any thread, under lock
  std::deque<Timed> timed;                    // main thread only, in posting order
};

Queue& TheQueue() {
  static Queue* q = new Queue;
  [[maybe_unused]] static const bool reset = engine::OnRunReset(ClearEvents);
  return *q;
}

void RunOne(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    engine::LogError(std::string("failed to deliver SDK event: ") + e.what());
  }
}

}  // namespace

void PostEvent(std::function<void()> fn) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.lock);
  q.posted.push_back(std::move(fn));
}

void PostEventAfter(double seconds, std::function<void()> fn) {
  if (seconds <= 0) {
    PostEvent(std::move(fn));
    return;
  }
  // At clock 10.0 a delay of 2.5 is due at 12.5 and runs in the first drain at or after that.
  TheQueue().timed.push_back({engine::Clock().unscaledTime + seconds, std::move(fn)});
}

void DrainEvents() {
  Queue& q = TheQueue();
  std::vector<std::function<void()>> now;
  {
    std::lock_guard<std::mutex> g(q.lock);
    // Taking the batch under the lock and running it outside lets a callback call PostEvent
    // without deadlock; what it posts waits for the next drain.
    now.swap(q.posted);
  }
  // Timed events that are due join the batch after the posted ones; the rest stay.
  double clock = engine::Clock().unscaledTime;
  std::vector<std::function<void()>> due;
  // Due events are collected before any runs, because a callback may add to q.timed and invalidate
  // the iterator. They keep posting order, not due order: at clock 5, one due at 3 but posted
  // first runs before one due at 2.
  for (auto it = q.timed.begin(); it != q.timed.end();) {
    if (it->due <= clock) {
      due.push_back(std::move(it->fn));
      it = q.timed.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& fn : now) RunOne(fn);
  for (const auto& fn : due) RunOne(fn);
}

void InstallSdkEventQueue() {
  engine::Application::AddHook(engine::FramePhase::Start, [] { DrainEvents(); });
}

void ClearEvents() {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.lock);
    q.posted.clear();
  }
  q.timed.clear();
}

}  // namespace engine::standin
