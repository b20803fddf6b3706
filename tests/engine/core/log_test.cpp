/*
 * Checks how log records reach subscribers, using real threads. Each test subscribes a lambda that
 * captures local variables, logs, and unsubscribes before those locals go out of scope. Threaded
 * subscribers are expected to have their records without a dispatch call, main-thread ones only
 * after DispatchMainThreadLog.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Guards against records torn or reordered when many threads log at once.
TEST(Log, ThreadedSubscriberSeesEveryRecordWholeAndInPerThreadOrder) {
  constexpr int kThreads = 8, kPerThread = 10000;
  std::mutex lock;
  std::vector<std::vector<int>> seen(kThreads);
  int malformed = 0;
  auto id = engine::SubscribeThreaded([&](std::string_view c, std::string_view, engine::LogType) {
    int t = -1, n = -1;
    std::string text(c);
    // The range check keeps seen[t] in bounds; a torn record that still parses shows up later as a
    // wrong number or count.
    if (std::sscanf(text.c_str(), "thread %d record %d", &t, &n) != 2 || t < 0 || t >= kThreads) {
      std::lock_guard g(lock);
      ++malformed;
      return;
    }
    std::lock_guard g(lock);
    seen[t].push_back(n);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int n = 0; n < kPerThread; ++n)
        engine::LogInfo("thread " + std::to_string(t) + " record " + std::to_string(n));
    });
  for (auto& th : threads) th.join();
  // The checks below read seen and malformed without the lock, so they come after the join and
  // this call.
  engine::Unsubscribe(id);
  EXPECT_EQ(malformed, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kPerThread));
    // Each value must equal its index, so a swap fails even when the count is right; order between
    // threads is not checked.
    for (int n = 0; n < kPerThread; ++n) ASSERT_EQ(seen[t][n], n);
  }
}

// Guards against main-thread subscribers being called on the logging thread.
TEST(Log, MainThreadSubscriberRunsOnlyWhenDispatched) {
  std::vector<std::string> got;
  std::thread::id where;
  auto id = engine::SubscribeMainThread([&](std::string_view c, std::string_view, engine::LogType) {
    got.emplace_back(c);
    where = std::this_thread::get_id();
  });
  // Joining first means the record is already logged when got is checked for being empty.
  std::thread([] { engine::LogWarning("from a worker"); }).join();
  EXPECT_TRUE(got.empty());
  engine::DispatchMainThreadLog();
  engine::Unsubscribe(id);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "from a worker");
  EXPECT_EQ(where, std::this_thread::get_id());
}

// Guards against error records without a stack line.
TEST(Log, ErrorsCarryAStack) {
  std::string stack;
  auto id = engine::SubscribeThreaded([&](std::string_view, std::string_view s, engine::LogType t) {
    // Copies the view, since the text is read after the callback returns.
    if (t == engine::LogType::Error) stack = s;
  });
  engine::LogError("boom");
  engine::Unsubscribe(id);
  EXPECT_FALSE(stack.empty());
}

}  // namespace
