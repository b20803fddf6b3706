#include "components/eventer.h"

#include "component_fixture.h"
#include "engine/core/game_object.h"
#include "engine/core/physics_contacts.h"
#include "engine/ui/collider.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace components::testing {
namespace {

using engine::GameObject;
using engine::Pointer;

engine::PolygonCollider2D* Square(GameObject* go, float x0, float y0, float x1, float y1) {
  auto* c = go->AddComponent<engine::PolygonCollider2D>();
  c->points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return c;
}

// A button over screen (0..100, 0..100) on the canvas, a scene object "Ball" under
// (0..300, 0..300) and one "Box" under (400..500, 0..100), both with an Eventer
// whose handlers append to `calls`.
class EventerTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    MakeUI();
    Square(GameObject::Create("Ball"), 0, 0, 300, 300);
    Square(GameObject::Create("Box"), 400, 0, 500, 100);
    ASSERT_EQ(Run(R"lua(
      calls = {}
      function rec(what) return function(p) calls[#calls + 1] = string.format("%s %g,%g", what, p.x, p.y) end end
      function Calls() local s = table.concat(calls, " "); calls = {}; return s end
      ball = GameObject.Find("Ball"):AddComponent(Eventer)
      ball.onMouseDown, ball.onMouseDrag, ball.onMouseUp, ball.onMouseClick = rec("down"), rec("drag"), rec("up"), rec("click")
      box = GameObject.Find("Box"):AddComponent(Eventer)
      box.onMouseDrag, box.onMouseUp = rec("boxdrag"), rec("boxup")
    )lua"),
              "");
  }
  void MakeUI() {
    GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::GraphicRaycaster>();
    GameObject* button = GameObject::Create("Button", canvas);
    auto* rect = button->AddComponent<engine::RectTransform>();
    rect->position = {50, 50};
    rect->size = {100, 100};
    button->AddComponent<engine::Image>();
  }
  void Press(float x, float y) {
    Pointer::Down({x, y});
    Pointer::Move({x + 10, y});
    Pointer::Up({x + 20, y});
  }
};

// Guards against pointer handlers firing out of order or with the wrong position.
TEST_F(EventerTest, PressOffTheUIForwardsDownDragUpThenClick) {
  Press(200, 200);
  EXPECT_EQ(Eval("Calls()"), "down 200,200 drag 210,200 up 220,200 click 220,200");
}

// Guards against presses over UI reaching scene handlers, and against the filter
// being lost for the drag and release that follow.
TEST_F(EventerTest, PointerOverUIIsFiltered) {
  struct Case {
    const char* name;
    float x, y;
    const char* calls;
  };
  const Case cases[] = {
      {"over the button", 50, 50, ""},
      {"on the button's edge", 100, 60, ""},
      {"just off the button", 101, 60, "down 101,60 drag 111,60 up 121,60 click 121,60"},
  };
  for (const Case& c : cases) {
    Press(c.x, c.y);
    EXPECT_EQ(Eval("Calls()"), c.calls) << c.name;
  }
}

// Guards against a press without onMouseDown running the UI test: its drag and
// release must use the result of the last press that did.
TEST_F(EventerTest, PressWithoutDownHandlerKeepsTheLastUIResult) {
  Press(50, 50);  // over UI on the ball: the shared result becomes "on UI"
  EXPECT_EQ(Eval("Calls()"), "");
  Press(450, 50);  // the box has no onMouseDown: no test, still "on UI"
  EXPECT_EQ(Eval("Calls()"), "");
  Press(200, 200);  // off UI on the ball
  EXPECT_EQ(Eval("Calls()"), "down 200,200 drag 210,200 up 220,200 click 220,200");
  Press(450, 50);
  EXPECT_EQ(Eval("Calls()"), "boxdrag 460,50 boxup 470,50");
}

// Guards against a stale cached event system or raycaster after a scene change,
// and against a wrong answer when either is missing.
TEST_F(EventerTest, UITestLooksUpReplacedObjectsAgain) {
  Pointer::Move({50, 50});
  EXPECT_EQ(Eval("Eventer.isOnUI()"), "true");
  GameObject::DestroyImmediate(GameObject::Find("Canvas"));
  EXPECT_EQ(Eval("Eventer.isOnUI()"), "false");
  GameObject::DestroyImmediate(GameObject::Find("EventSystem"));
  MakeUI();
  EXPECT_EQ(Eval("Eventer.isOnUI()"), "true");
  GameObject::DestroyImmediate(GameObject::Find("EventSystem"));
  EXPECT_EQ(Eval("Eventer.isOnUI()"), "false");
  EXPECT_FALSE(Eventer::flagOnUI);
}

// Guards against a callback reaching an object destroyed between press and release.
TEST_F(EventerTest, ObjectDestroyedMidPressIsNotCalled) {
  Pointer::Down({200, 200});
  EXPECT_EQ(Eval("Calls()"), "down 200,200");
  ASSERT_EQ(Run("GameObject.Destroy(ball.gameObject)"), "");
  engine::Application::RunFrame(0.02);
  Pointer::Move({210, 200});
  Pointer::Up({220, 200});
  EXPECT_EQ(Eval("Calls()"), "");
}

// Guards against add not creating the Eventer, entries replacing each other, one
// failing entry stopping the rest, or remove touching the pointer handles.
TEST_F(EventerTest, AddAndRemoveEntries) {
  ASSERT_EQ(Run(R"lua(
    button = GameObject.Find("Canvas/Button"):GetComponent(Image)
    plain = GameObject.New("Plain"):AddComponent(Text)
    Eventer.remove(plain)
    assert(plain.gameObject:GetComponent(Eventer) == nil)
    Eventer.add(button, 4, function(d) error("first entry broke") end)
    Eventer.add(button, 4, function(d) calls[#calls + 1] = string.format("click %g,%g", d.position.x, d.position.y) end)
    Eventer.add(button, 2, function(d) calls[#calls + 1] = "press " .. tostring(d.eligibleForClick) end)
    assert(button.gameObject:GetComponent(Eventer) ~= nil)
  )lua"),
            "");
  Pointer::Down({40, 40});
  Pointer::Up({40, 40});
  EXPECT_EQ(Eval("Calls()"), "press true click 40,40");
  EXPECT_EQ(Logged("first entry broke|stack traceback:"), 1);
  EXPECT_EQ(Run("Eventer.remove(ball); Eventer.remove(button)"), "");
  Pointer::Down({40, 40});
  Pointer::Up({40, 40});
  EXPECT_EQ(Eval("Calls()"), "");
  Press(200, 200);  // the ball's pointer handles survive remove
  EXPECT_EQ(Eval("Calls()"), "down 200,200 drag 210,200 up 220,200 click 220,200");
  for (const char* bad :
       {"Eventer.add(button, 17, print)", "Eventer.add(button, -1, print)", "Eventer.add(button, 4, nil)"})
    EXPECT_NE(Run(bad), "") << bad;
}

// Guards against contacts reaching the wrong handle or carrying the wrong record.
TEST_F(EventerTest, ContactsReachTheMatchingHandle) {
  ASSERT_EQ(Run(R"lua(
    local function crec(what) return function(c)
      local v = c.relativeVelocity
      calls[#calls + 1] = string.format("%s %s %s %g,%g,%s n=%d", what, getmetatable(c).__name, c.gameObject.name,
                                        v.x, v.y, tostring(v.z), c.contactCount)
    end end
    ball.onCollisionEnter, ball.onCollisionStay, ball.onCollisionExit = crec("enter"), crec("stay"), crec("exit")
  )lua"),
            "");
  GameObject* ball = GameObject::Find("Ball");
  GameObject* box = GameObject::Find("Box");
  engine::ContactReport three{3, {1, 2, 3}, {{{0, 0, 0}, {0, 1, 0}}}};
  engine::ContactReport two{2, {1, 2, 3}, {}};
  engine::physics::SendContact(ball, box, engine::ContactPhase::Enter, three);
  engine::physics::SendContact(box, ball, engine::ContactPhase::Stay, three);  // the ball sees the reversed velocity
  engine::physics::SendContact(ball, box, engine::ContactPhase::Exit, two);
  EXPECT_EQ(Eval("Calls()"),
            "enter Collision Box 1,2,3 n=1 stay Collision Box -1,-2,-3 n=1 exit Collision2D Box 1,2,nil n=0");
}

}  // namespace
}  // namespace components::testing
