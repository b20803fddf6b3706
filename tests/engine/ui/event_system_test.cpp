#include "engine/ui/event_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace {

using engine::EventTriggerType;
using engine::GameObject;
using engine::Pointer;

std::vector<std::string> events;

// Records the UI events of the kinds it is given.
class Recorder : public engine::Component, public engine::UIEventHandler {
 public:
  std::vector<EventTriggerType> kinds;
  bool HandlesUIEvent(EventTriggerType t) const override {
    return std::find(kinds.begin(), kinds.end(), t) != kinds.end();
  }
  void OnUIEvent(EventTriggerType t, engine::BaseEventData&) override {
    events.push_back(gameObject()->name() + ":" + engine::EventTriggerTypeName(t));
  }
};

const std::vector<EventTriggerType> kPointer = {EventTriggerType::PointerEnter, EventTriggerType::PointerExit,
                                                EventTriggerType::PointerDown, EventTriggerType::PointerUp,
                                                EventTriggerType::PointerClick};
const std::vector<EventTriggerType> kDrag = {EventTriggerType::InitializePotentialDrag, EventTriggerType::BeginDrag,
                                             EventTriggerType::Drag, EventTriggerType::EndDrag, EventTriggerType::Drop};

// A canvas with "Back" (0..200 square) and, drawn over it, "Front" (50..150) with a child "Dot".
class EventSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::GraphicRaycaster>();
    back = Widget("Back", canvas, {100, 100}, {200, 200});
    front = Widget("Front", canvas, {100, 100}, {100, 100});
  }
  GameObject* Widget(const char* name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    GameObject* go = GameObject::Create(name, parent);
    auto* rect = go->AddComponent<engine::RectTransform>();
    rect->position = pos;
    rect->size = size;
    go->AddComponent<engine::Image>();
    return go;
  }
  Recorder* Record(GameObject* go, std::vector<EventTriggerType> kinds) {
    auto* r = go->AddComponent<Recorder>();
    r->kinds = std::move(kinds);
    return r;
  }
  std::string Events() {
    std::string s;
    for (const auto& e : events) s += (s.empty() ? "" : " ") + e;
    events.clear();
    return s;
  }
  engine::RunStateScope run;
  GameObject* canvas = nullptr;
  GameObject* back = nullptr;
  GameObject* front = nullptr;
};

// Guards against events reaching an object under the topmost one, or hidden and
// culled graphics taking hits.
TEST_F(EventSystemTest, TopmostHitTakesThePress) {
  Record(back, kPointer);
  Record(front, kPointer);
  Pointer::Down({100, 100});
  Pointer::Up({100, 100});
  EXPECT_EQ(Events(), "Front:PointerEnter Front:PointerDown Front:PointerUp Front:PointerClick");
  front->GetComponent<engine::Image>()->raycastTarget = false;
  Pointer::Down({101, 100});
  Pointer::Up({101, 100});
  EXPECT_EQ(Events(), "Front:PointerExit Back:PointerEnter Back:PointerDown Back:PointerUp Back:PointerClick");
  front->GetComponent<engine::Image>()->raycastTarget = true;
  front->GetComponent<engine::Image>()->canvasRenderer()->cull = true;
  Pointer::Move({102, 100});
  EXPECT_EQ(Events(), "");  // still over Back
  EXPECT_TRUE(engine::EventSystem::current()->IsPointerOverGameObject());
  Pointer::Move({500, 500});
  EXPECT_EQ(Events(), "Back:PointerExit");
  EXPECT_FALSE(engine::EventSystem::current()->IsPointerOverGameObject());
}

// Guards against a click when the release lands elsewhere, and events not bubbling
// to the parent that handles them.
TEST_F(EventSystemTest, ClickNeedsTheReleaseOverThePressedObject) {
  GameObject* dot = Widget("Dot", front, {100, 100}, {10, 10});
  Record(front, {EventTriggerType::PointerDown, EventTriggerType::PointerUp, EventTriggerType::PointerClick});
  Pointer::Down({100, 100});  // on Dot, which handles nothing: Front takes it
  Pointer::Up({140, 100});    // released over Front itself, the object that took the press
  EXPECT_EQ(Events(), "Front:PointerDown Front:PointerUp Front:PointerClick");
  Pointer::Down({100, 100});
  Pointer::Up({180, 100});  // over Back only
  EXPECT_EQ(Events(), "Front:PointerDown Front:PointerUp");
  (void)dot;
}

// Guards against drags starting below the threshold, or missing begin, drag, end and drop.
TEST_F(EventSystemTest, DragsStartPastTheThreshold) {
  Record(front, kDrag);
  Record(back, {EventTriggerType::Drop});
  Pointer::Down({100, 100});
  Pointer::Move({105, 100});
  EXPECT_EQ(Events(), "Front:InitializePotentialDrag");
  Pointer::Move({112, 100});
  Pointer::Move({120, 100});
  Pointer::Up({170, 100});
  EXPECT_EQ(Events(), "Front:BeginDrag Front:Drag Front:Drag Back:Drop Front:EndDrag");
}

// Guards against a handler that destroys objects mid-dispatch leaving dangling pointers.
TEST_F(EventSystemTest, HandlersMayDestroyTheObjectTheyHandle) {
  class Destroyer : public engine::Component, public engine::UIEventHandler {
   public:
    bool HandlesUIEvent(EventTriggerType t) const override { return t == EventTriggerType::PointerUp; }
    void OnUIEvent(EventTriggerType, engine::BaseEventData&) override { GameObject::DestroyImmediate(gameObject()); }
  };
  front->AddComponent<Destroyer>();
  Record(front, {EventTriggerType::PointerClick});
  Pointer::Down({100, 100});
  Pointer::Up({100, 100});  // ASan reports any use of the destroyed object
  EXPECT_EQ(GameObject::Find("Canvas/Front"), nullptr);
  EXPECT_EQ(Events(), "");
}

}  // namespace
