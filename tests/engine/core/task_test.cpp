#include "engine/core/task.h"
#include "engine/core/application.h"
#include "engine/core/completion.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;

struct Owner : Component {};

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    go = GameObject::Create("owner");
    owner = go->AddComponent<Owner>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Application::RunFrame(0.1);
  }
  engine::RunStateScope run;
  GameObject* go = nullptr;
  Owner* owner = nullptr;
  std::vector<std::string> log;
};

Task Waits(std::vector<std::string>& log) {
  log.push_back("start f" + std::to_string(Clock().frameCount));
  co_await NextFrame{};
  log.push_back("next f" + std::to_string(Clock().frameCount));
  co_await EndOfFrame{};
  log.push_back("eof f" + std::to_string(Clock().frameCount));
  co_await Seconds{0.25};
  log.push_back("secs f" + std::to_string(Clock().frameCount));
}

Task Child(std::vector<std::string>& log, int frames) {
  log.push_back("child in");
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  log.push_back("child out");
}

Task Parent(std::vector<std::string>& log, int childFrames) {
  log.push_back("parent in");
  co_await Child(log, childFrames);
  log.push_back("parent out f" + std::to_string(Clock().frameCount));
}

// Guards against waits resuming on the wrong frame or out of order.
TEST_F(TaskTest, EachWaitResumesOnItsFrame) {
  Frames(1);  // frame 1
  owner->StartTask(Waits(log));
  EXPECT_EQ(log, (std::vector<std::string>{"start f1"}));
  Frames(1);  // frame 2: next frame, then end of the same frame
  EXPECT_EQ(log, (std::vector<std::string>{"start f1", "next f2", "eof f2"}));
  Frames(2);  // 0.2 s later: not yet
  EXPECT_EQ(log.size(), 3u);
  Frames(1);  // 0.3 s after the wait began
  EXPECT_EQ(log.back(), "secs f5");
  EXPECT_EQ(tasks::Count(), 0u);
}

// Guards against an awaited task not starting at once, or the parent not resuming after it.
TEST_F(TaskTest, AwaitedTaskStartsAtOnceAndResumesParent) {
  auto end = owner->StartTask(Parent(log, 2));
  EXPECT_EQ(log, (std::vector<std::string>{"parent in", "child in"}));
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"parent in", "child in", "child out", "parent out f2"}));
  EXPECT_TRUE(end->done);
  log.clear();
  owner->StartTask(Parent(log, 0));  // a child that never waits
  EXPECT_EQ(log, (std::vector<std::string>{"parent in", "child in", "child out", "parent out f2"}));
}

// Guards against condition waits polling wrongly and against end callbacks not firing.
TEST_F(TaskTest, ConditionWaitAndEndCallback) {
  bool flag = false;
  int ended = 0;
  Task t = [](bool& f) -> Task { co_await Until{[&f] { return f; }}; }(flag);
  t.end()->onEnd.push_back([&] { ++ended; });
  owner->StartTask(std::move(t));
  Frames(3);
  EXPECT_EQ(ended, 0);
  flag = true;
  Frames(1);
  EXPECT_EQ(ended, 1);
}

// Guards against tasks outliving their owner (use after free when resumed).
TEST_F(TaskTest, TaskEndsWithItsOwner) {
  auto end = owner->StartTask(Parent(log, 100));
  EXPECT_EQ(tasks::Count(), 2u);
  GameObject::Destroy(go);
  Frames(1);
  EXPECT_TRUE(end->done);
  EXPECT_TRUE(end->killed);
  EXPECT_EQ(tasks::Count(), 0u);
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"parent in", "child in"}));
}

Task WaitsFor(Completion& event, std::vector<std::string>& log, std::string name) {
  co_await event;
  log.push_back(name + " f" + std::to_string(Clock().frameCount));
}

// Guards against a completion's waiters polled a frame late, resumed out of order,
// resumed after their owner ended them, or run inside a deferred fire.
TEST_F(TaskTest, CompletionResumesItsWaiters) {
  Completion now;
  owner->StartTask(WaitsFor(now, log, "a"));
  owner->StartTask(WaitsFor(now, log, "b"));
  GameObject* other = GameObject::Create("other");
  other->AddComponent<Owner>()->StartTask(WaitsFor(now, log, "ended"));
  GameObject::DestroyImmediate(other);
  Frames(2);
  EXPECT_TRUE(log.empty());
  now.Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"a f2", "b f2"}));
  owner->StartTask(WaitsFor(now, log, "late"));  // a fired completion does not suspend
  EXPECT_EQ(log.back(), "late f2");

  Completion later;
  owner->StartTask(WaitsFor(later, log, "deferred"));
  later.FireLater();
  EXPECT_EQ(log.size(), 3u);
  Frames(1);
  EXPECT_EQ(log.back(), "deferred f3");
  EXPECT_EQ(tasks::Count(), 0u);
}

Task Counts(int& resumes) {
  for (;;) {
    co_await NextFrame{};
    ++resumes;
  }
}

// Guards against ending tasks by owner or in bulk losing track of the others: the
// tasks of a destroyed owner end and no other, tasks that end together leave the
// rest resuming, and tasks started after a bulk end run as before.
TEST_F(TaskTest, OwnersAndBulkEndsLeaveOtherTasksRunning) {
  std::vector<GameObject*> objects;
  std::vector<int> resumes(6, 0);
  for (int i = 0; i < 3; ++i) {
    objects.push_back(GameObject::Create(fmt::format("o{}", i)));
    auto* c = objects.back()->AddComponent<Owner>();
    c->StartTask(Counts(resumes[2 * i]));
    c->StartTask(Counts(resumes[2 * i + 1]));
  }
  Frames(1);
  GameObject::DestroyImmediate(objects[1]);
  EXPECT_EQ(tasks::Count(), 4u);
  Frames(2);
  EXPECT_EQ(resumes, (std::vector<int>{3, 3, 1, 1, 3, 3}));

  bool release = false;
  std::vector<std::shared_ptr<TaskEnd>> ends;
  for (int i = 0; i < 1000; ++i)
    ends.push_back(owner->StartTask([](bool& r) -> Task { co_await Until{[&r] { return r; }}; }(release)));
  release = true;
  Frames(1);
  for (const auto& e : ends) ASSERT_TRUE(e->done && !e->killed);
  EXPECT_EQ(tasks::Count(), 4u);
  owner->StartTask(Waits(log));
  Frames(1);
  EXPECT_EQ(log.size(), 3u);  // start, next frame, end of frame
  EXPECT_EQ(resumes, (std::vector<int>{5, 5, 1, 1, 5, 5}));
}

}  // namespace
