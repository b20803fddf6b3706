// An input file played into a script world: presses, drags and contacts reach the
// components' handlers in the frame their times fall due.
#include <gtest/gtest.h>

#include <string>

#include "component_fixture.h"
#include "engine/core/application.h"
#include "engine/ui/input.h"
#include "engine/ui/input_file.h"
#include "support/files.h"

namespace components::testing {
namespace {

// Adds nothing to ComponentTest; it only gives the test a suite name of its own.
class InputFilePlayTest : public ComponentTest {};

// Guards against an installed input file not reaching scripts in the frame its
// times fall due (1/60 s frames): a
// scene built by a script takes presses and contacts played from the file.
TEST_F(InputFilePlayTest, ScriptWorldTakesPlayedInput) {
  const std::string path = testsupport::ScratchDir() + "/input.jsonl";
  testsupport::WriteFile(path,
                         "{\"t\":0.11,\"type\":\"pointerDown\",\"x\":50,\"y\":50}\n"
                         "{\"t\":0.21,\"type\":\"pointerUp\",\"x\":50,\"y\":50}\n"
                         "{\"t\":0.31,\"type\":\"pointerDown\",\"x\":250,\"y\":50}\n"
                         "{\"t\":0.31,\"type\":\"pointerMove\",\"x\":260,\"y\":50}\n"
                         "{\"t\":0.51,\"type\":\"pointerUp\",\"x\":270,\"y\":50}\n"
                         "{\"t\":0.61,\"type\":\"contactEnter\",\"a\":\"Ball\",\"b\":\"Wall\",\"dims\":2}\n"
                         "{\"t\":0.61,\"type\":\"contactExit\",\"a\":\"Ball\",\"b\":\"Nowhere\"}\n"
                         "{\"t\":0.71,\"type\":\"keyDown\",\"key\":\"Space\"}\n");
  // Each entry starts with the frame number. Positions arrive as tables and are logged as x,y; a
  // contact is not a table, so the other object's name is logged. The button spans 0..100 and lies
  // over the ball, so the press at 50,50 must reach the button alone.
  ASSERT_EQ(Run(R"lua(
    calls = {}
    local function rec(what) return function(x)
      local at = Time.frameCount
      if type(x) == "table" then calls[#calls + 1] = at .. " " .. what .. " " .. x.x .. "," .. x.y
      else calls[#calls + 1] = at .. " " .. what .. " " .. x.gameObject.name end
    end end
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    local canvas = GameObject.New("Canvas")
    canvas:AddComponent(GraphicRaycaster)
    local button = GameObject.New("Button", canvas)
    local rect = button:AddComponent(RectTransform)
    rect.position = Vector2(50, 50); rect.size = Vector2(100, 100)
    Eventer.add(button:AddComponent(Image), 4, function(d) rec("uiclick")(d.position) end)
    local ball = GameObject.New("Ball")
    ball:AddComponent(PolygonCollider2D).points = {Vector2(0, 0), Vector2(300, 0), Vector2(300, 300), Vector2(0, 300)}
    local e = ball:AddComponent(Eventer)
    e.onMouseDown, e.onMouseDrag, e.onMouseUp, e.onMouseClick = rec("down"), rec("drag"), rec("up"), rec("click")
    e.onCollisionEnter, e.onCollisionExit = rec("enter"), rec("exit")
    GameObject.New("Wall")
  )lua"),
            "");
  engine::InstallInputFile(path);
  bool space = false;
  engine::Application::AddHook(engine::FramePhase::Start, [&space] {
    engine::Input::BeginFrame();
    // Latched, because the check comes after the loop, several frames after the key press.
    space = space || engine::Input::GetKeyDown(engine::KeyCode::Space);
  });
  // 50 frames last about 0.83 s, past the last event at 0.71 s (frame 43).
  for (int i = 0; i < 50; ++i) engine::Application::RunFrame(1.0 / 60);
  EXPECT_EQ(Eval("table.concat(calls, ' | ')"),
            "13 uiclick 50,50 | 19 down 250,50 | 19 drag 260,50 | 31 up 270,50 | 31 click 270,50 | 37 enter Wall");
  EXPECT_EQ(Logged("Warning: input file line 7: no active object 'Nowhere', contact skipped"), 1);
  EXPECT_TRUE(space);
}

}  // namespace
}  // namespace components::testing
