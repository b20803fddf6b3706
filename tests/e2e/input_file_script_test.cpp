/*
 * Plays a timed list of input events into a scene built by a Lua script and compares everything
 * the handlers print with one exact text. Event coordinates, scene layout and expected output
 * depend on each other and have to change together. A second run names an input file that does not
 * exist and expects a start-up error.
 */
#include <gtest/gtest.h>

#include "run_conch.h"

namespace {

// Guards against `--input` not reaching the script world: a screen built by the
// script gets a UI click, a polygon press, drag, release and click, and a contact,
// each at the frame its time falls due.
TEST(InputFileScript, PlayedInputReachesScriptHandlers) {
  std::string dir = e2e::ScratchDir("input_file_script");
  // Press and move share t 0.31, so their order in the file decides that "down" is printed before
  // "drag".
  e2e::WriteFile(dir + "/input.jsonl",
                 "{\"t\":0.11,\"type\":\"pointerDown\",\"x\":50,\"y\":50}\n"
                 "{\"t\":0.21,\"type\":\"pointerUp\",\"x\":50,\"y\":50}\n"
                 "{\"t\":0.31,\"type\":\"pointerDown\",\"x\":250,\"y\":50}\n"
                 "{\"t\":0.31,\"type\":\"pointerMove\",\"x\":260,\"y\":50}\n"
                 "{\"t\":0.51,\"type\":\"pointerUp\",\"x\":270,\"y\":50}\n"
                 "{\"t\":0.61,\"type\":\"contactEnter\",\"a\":\"Ball\",\"b\":\"Wall\",\"dims\":2}\n");
  // The polygon spans 0 to 300 on both axes and so also contains the button's point 50,50, while x
  // 250 lies beyond the button. The contact handler quits with 0; if no contact arrives, the timer
  // ends the run with 3 instead of letting it hang.
  e2e::WriteFile(dir + "/main.lua", R"lua(
local function rec(what) return function(x)
  if type(x) == "table" then print(what .. " " .. x.x .. "," .. x.y)
  else print(what .. " " .. x.gameObject.name) end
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
e.onCollisionEnter = function(c) rec("enter")(c) Application.Quit(0) end
GameObject.New("Wall")
Timer.After(5, function() Application.Quit(3) end)
)lua");
  auto r = e2e::RunConch({"exec", "--data", dir + "/data", "--input", dir + "/input.jsonl", "--virtual-clock",
                          "--quiet", dir + "/main.lua"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  // Matching the whole output also proves that the click at 50,50 printed no "down" from the
  // polygon behind the button.
  EXPECT_EQ(r.out, "uiclick 50,50\ndown 250,50\ndrag 260,50\nup 270,50\nclick 270,50\nenter Wall\n") << r.err;
  auto bad = e2e::RunConch({"exec", "--data", dir + "/data", "--input", dir + "/none.jsonl", dir + "/main.lua"});
  // Status 2 cannot come from the script, which quits only with 0 or 3.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("failed to read input file"), std::string::npos) << bad.err;
}

}  // namespace
