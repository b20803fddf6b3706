#include "engine/platform/sdk/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "support/log_capture.h"

namespace {

class EventQueue : public ::testing::Test {
 protected:
  void SetUp() override { engine::standin::InstallSdkEventQueue(); }

  engine::RunStateScope run;
};

// Guards against events posted from worker threads being lost, reordered within
// their thread, or run anywhere but on the main thread.
TEST_F(EventQueue, EventsFromAnyThreadRunOnTheMainThreadInOrder) {
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offMain{0};
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        engine::standin::PostEvent([&, t, i] {
          if (std::this_thread::get_id() != main) ++offMain;
          seen[t].push_back(i);
        });
    });
  // Frames run while the workers post.
  for (int f = 0; f < 50; ++f) engine::Application::RunFrame(1.0 / 30);
  for (auto& w : workers) w.join();
  engine::Application::RunFrame(1.0 / 30);
  EXPECT_EQ(offMain.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

// Guards against an event posted during delivery running in the same drain (an
// event that re-posts itself would never let the frame end), and against a
// failing event stopping the others.
TEST_F(EventQueue, PostsDuringDeliveryWaitAndFailuresAreContained) {
  std::vector<std::string> order;
  testsupport::LogCapture log;
  engine::standin::PostEvent([&] {
    order.push_back("a");
    engine::standin::PostEvent([&] { order.push_back("c"); });
  });
  engine::standin::PostEvent([] { throw std::runtime_error("boom"); });
  engine::standin::PostEvent([&] { order.push_back("b"); });
  engine::Application::RunFrame(1.0 / 30);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  engine::Application::RunFrame(1.0 / 30);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  const std::vector<std::string> errors = log.Texts(engine::LogType::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "failed to deliver SDK event: boom");
}

// Guards against delayed events running early or not at all.
TEST_F(EventQueue, DelayedEventsRunOnceDue) {
  int ran = 0;
  engine::standin::PostEventAfter(0.5, [&] { ++ran; });
  for (int f = 0; f < 14; ++f) engine::Application::RunFrame(1.0 / 30);
  EXPECT_EQ(ran, 0);
  engine::Application::RunFrame(1.0 / 30);
  engine::Application::RunFrame(1.0 / 30);
  EXPECT_EQ(ran, 1);
  engine::Application::RunFrame(1.0 / 30);
  EXPECT_EQ(ran, 1);
}

}  // namespace
