// The callback threads that run the downloads' end work.
#include "net/callback_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Guards against a task waiting for a thread that is busy: tasks posted in a burst,
// and more posted from inside a task, each block until all of them run at once, so
// any task queued behind a busy thread would keep the others waiting until the
// deadline. None runs on the posting thread.
TEST(CallbackThreads, NoTaskWaitsForABusyThread) {
  constexpr int kTasks = 12;
  struct Shared {  // outlives the test should a task still wait when it fails
    std::mutex lock;
    std::condition_variable changed;
    int started = 0, met = 0, finished = 0;
    bool onPoster = false;
  };
  auto s = std::make_shared<Shared>();
  const std::thread::id poster = std::this_thread::get_id();
  std::function<void()> task = [s, poster] {
    std::unique_lock l(s->lock);
    s->onPoster = s->onPoster || std::this_thread::get_id() == poster;
    ++s->started;
    s->changed.notify_all();
    if (s->changed.wait_for(l, 10s, [&] { return s->started == kTasks; })) ++s->met;
    ++s->finished;
    s->changed.notify_all();
  };
  for (int i = 0; i < kTasks / 2; ++i) net::PostToCallbackThread(task);
  net::PostToCallbackThread([task] {  // the rest from a callback thread, as an end that starts downloads
    for (int i = 0; i < kTasks / 2 - 1; ++i) net::PostToCallbackThread(task);
  });
  net::PostToCallbackThread(task);
  std::unique_lock l(s->lock);
  ASSERT_TRUE(s->changed.wait_for(l, 30s, [&] { return s->finished == kTasks; }));
  EXPECT_EQ(s->met, kTasks);
  EXPECT_FALSE(s->onPoster);
}

}  // namespace
