// The callback threads that run the downloads' end work.
#include "net/callback_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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
  std::mutex lock;
  std::condition_variable changed;
  int started = 0, met = 0, finished = 0;
  bool onPoster = false;
  const std::thread::id poster = std::this_thread::get_id();
  std::function<void()> task = [&] {
    std::unique_lock l(lock);
    onPoster = onPoster || std::this_thread::get_id() == poster;
    ++started;
    changed.notify_all();
    if (changed.wait_for(l, 10s, [&] { return started == kTasks; })) ++met;
    ++finished;
    changed.notify_all();
  };
  for (int i = 0; i < kTasks / 2; ++i) net::PostToCallbackThread(task);
  net::PostToCallbackThread([&] {  // the rest from a callback thread, as an end that starts downloads
    for (int i = 0; i < kTasks / 2 - 1; ++i) net::PostToCallbackThread(task);
  });
  net::PostToCallbackThread(task);
  std::unique_lock l(lock);
  ASSERT_TRUE(changed.wait_for(l, 30s, [&] { return finished == kTasks; }));
  EXPECT_EQ(met, kTasks);
  EXPECT_FALSE(onPoster);
}

}  // namespace
