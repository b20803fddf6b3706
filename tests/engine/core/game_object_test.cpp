#include "engine/core/game_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace {

using namespace engine;

// Writes its hooks to a shared log; one may destroy another component in Update.
struct Probe : Component {
  Probe(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
  std::vector<std::string>* log;
  std::string tag;
  GameObject* watched = nullptr;  // whose activeInHierarchy OnEnable records
  Component* doomed = nullptr;    // destroyed at the first Update
  void Start() override { log->push_back(tag + " start"); }
  void OnEnable() override {
    log->push_back(tag + " enable" + (watched ? (watched->activeInHierarchy() ? " child-on" : " child-off") : ""));
  }
  void OnDisable() override { log->push_back(tag + " disable"); }
  void Update() override {
    log->push_back(tag + " update");
    if (doomed) GameObject::DestroyImmediate(std::exchange(doomed, nullptr));
  }
};

class GameObjectTest : public ::testing::Test {
 protected:
  Probe* Add(GameObject* go, const std::string& tag) { return go->AddComponent<Probe>(&log, tag); }
  std::vector<std::string> Frame() {
    log.clear();
    Application::RunFrame(0.1);
    return std::exchange(log, {});
  }
  std::vector<std::string> log;
  engine::RunStateScope run;  // last: the scene it destroys at the end still writes to `log`
};

// Guards against the kept "active in the hierarchy" state going stale: objects made
// under an inactive parent, a child that is inactive itself when its parent comes
// back, and hooks that look at a child while the subtree is being switched.
TEST_F(GameObjectTest, ActiveInHierarchyFollowsEveryParent) {
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::Create("mid", root);
  root->SetActive(false);
  GameObject* leaf = GameObject::Create("leaf", mid);
  GameObject* off = GameObject::Create("off", mid);
  off->SetActive(false);
  EXPECT_FALSE(leaf->activeInHierarchy());
  Add(mid, "mid")->watched = leaf;
  root->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"mid enable child-on"}));
  EXPECT_TRUE(leaf->activeInHierarchy());
  EXPECT_FALSE(off->activeInHierarchy());
  off->SetActive(true);
  EXPECT_TRUE(off->activeInHierarchy());
  mid->SetActive(false);
  EXPECT_FALSE(off->activeInHierarchy());
  EXPECT_FALSE(leaf->activeInHierarchy());
  EXPECT_TRUE(root->activeInHierarchy());
}

// Guards against the frame loop running hooks of inactive components, starting a
// component that became active late, or skipping components after one is destroyed
// in the middle of a walk.
TEST_F(GameObjectTest, FrameLoopRunsActiveComponentsOnly) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  b->SetActive(false);
  Probe* pa = Add(a, "a");
  Probe* doomed = Add(a, "x");
  Add(b, "b");
  pa->doomed = doomed;
  log.clear();
  EXPECT_EQ(Frame(), (std::vector<std::string>{"a start", "x start", "a update", "x disable"}));
  EXPECT_EQ(Frame(), (std::vector<std::string>{"a update"}));
  b->SetActive(true);
  EXPECT_EQ(Frame(), (std::vector<std::string>{"b start", "a update", "b update"}));
  Add(a, "late");
  EXPECT_EQ(Frame(), (std::vector<std::string>{"late start", "a update", "b update", "late update"}));
}

// Chains each per-frame hook to the base, as an override that adds to it does.
struct Chaining : Component {
  explicit Chaining(std::vector<std::string>* l) : log(l) {}
  std::vector<std::string>* log;
  void FixedUpdate() override {
    log->push_back("fixed");
    Component::FixedUpdate();
  }
  void Update() override {
    log->push_back("update");
    Component::Update();
  }
  void LateUpdate() override {
    log->push_back("late");
    Component::LateUpdate();
  }
};

// A type that adds to Chaining's Update and declares no hook of its own.
struct ChainingChild : Chaining {
  using Chaining::Chaining;
};

// Guards against a per-frame override that calls its base body running once only:
// the base must not switch the hook off for the component, here or for a type that
// inherits the override, nor for a component handed over as a Component.
TEST_F(GameObjectTest, OverridesThatChainToTheBaseRunEveryFrame) {
  GameObject* go = GameObject::Create("go");
  go->AddComponent<Chaining>(&log);
  go->AddComponent<ChainingChild>(&log);
  go->AddComponent(std::make_unique<Chaining>(&log));
  const std::vector<std::string> frame = {"fixed",  "fixed", "fixed", "update", "update",
                                          "update", "late",  "late",  "late"};
  for (int i = 0; i < 3; ++i) {
    log.clear();
    Application::RunFrame(Clock().fixedDeltaTime);
    EXPECT_EQ(log, frame) << "frame " << i;
  }
}

}  // namespace
