#include <gtest/gtest.h>

#include <sstream>

#include "run_conch.h"

namespace {

// The lines the package's scripts printed with the "ev " mark, mark removed.
std::string EventLines(const std::string& out) {
  std::istringstream in(out);
  std::string line, events;
  while (std::getline(in, line))
    if (line.rfind("ev ", 0) == 0) events += line.substr(3) + "\n";
  return events;
}

// Guards against a package's screen not being driven by played pointer input: drags
// on a paged scroll view must move it by the pointer's travel and snap it to the
// nearest page (telling the page listener), and a polygon button must take clicks
// inside its outline only, not in the corners of its rectangle.
TEST(UiScreen, PagedScrollViewAndPolygonButtonFollowPlayedInput) {
  std::string pkg = e2e::ScratchDir("ui_screen");
  e2e::WriteFile(pkg + "/Lua/Main.lua", R"lua(
local function widget(name, parent, x, y, w, h, kind)
  local go = GameObject.New(name, parent)
  local rect = go:AddComponent(RectTransform)
  rect.position = Vector2(x, y); rect.size = Vector2(w, h)
  return go, go:AddComponent(kind or Image)
end

function Main()
  GameObject.New("EventSystem"):AddComponent(EventSystem)
  local canvas = GameObject.Find("Canvas")
  canvas:AddComponent(GraphicRaycaster)
  -- Four pages over 600 px of travel: page positions 0, 1/3, 2/3 and 1.
  local pages = widget("Pages", canvas, 400, 400, 400, 200)
  for i = 1, 4 do widget("Page" .. i, pages, 400, 400, 400, 200) end
  local view = pages:AddComponent(ScrollRect)
  view.contentWidth, view.viewportWidth = 1000, 400
  local helper = pages:AddComponent(ScrollRectHelper)
  helper._scrollrect = view
  helper.totalPage = 4
  helper:AddOnPageChangeLuaListener(function(page)
    print(string.format("ev page %d at %.2f", page, view.horizontalNormalizedPosition))
  end)
  -- A diamond inside the 200 px square of the button.
  local badge, polygon = widget("Badge", canvas, 900, 400, 200, 200, UIPolygon)
  badge:AddComponent(PolygonCollider2D).points = {Vector2(0, -100), Vector2(100, 0), Vector2(0, 100), Vector2(-100, 0)}
  local clicks = 0
  Eventer.add(polygon, 4, function(d)
    clicks = clicks + 1
    print(string.format("ev click %g,%g", d.position.x, d.position.y))
    if clicks == 2 then
      print(string.format("ev settled on page %d at %.2f", helper.currentPage, view.horizontalNormalizedPosition))
      Application.Quit(0)
    end
  end)
  Timer.After(10, function() print("ev timed out") Application.Quit(3) end)
end
)lua");
  // Drag 380 px left (to 0.63: page 3), wait for the glide, drag 240 px right (to
  // 0.27: page 2); click the diamond's centre, a point just past its upper right
  // edge (inside the square), and a point inside it.
  e2e::WriteFile(pkg + "/input.jsonl",
                 "{\"t\":1.00,\"type\":\"pointerDown\",\"x\":580,\"y\":400}\n"
                 "{\"t\":1.05,\"type\":\"pointerMove\",\"x\":500,\"y\":400}\n"
                 "{\"t\":1.10,\"type\":\"pointerMove\",\"x\":300,\"y\":400}\n"
                 "{\"t\":1.15,\"type\":\"pointerMove\",\"x\":200,\"y\":400}\n"
                 "{\"t\":1.20,\"type\":\"pointerUp\",\"x\":200,\"y\":400}\n"
                 "{\"t\":3.00,\"type\":\"pointerDown\",\"x\":220,\"y\":400}\n"
                 "{\"t\":3.05,\"type\":\"pointerMove\",\"x\":340,\"y\":400}\n"
                 "{\"t\":3.10,\"type\":\"pointerMove\",\"x\":460,\"y\":400}\n"
                 "{\"t\":3.15,\"type\":\"pointerUp\",\"x\":460,\"y\":400}\n"
                 "{\"t\":4.00,\"type\":\"pointerDown\",\"x\":900,\"y\":400}\n"
                 "{\"t\":4.05,\"type\":\"pointerUp\",\"x\":900,\"y\":400}\n"
                 "{\"t\":4.50,\"type\":\"pointerDown\",\"x\":955,\"y\":455}\n"
                 "{\"t\":4.55,\"type\":\"pointerUp\",\"x\":955,\"y\":455}\n"
                 "{\"t\":5.00,\"type\":\"pointerDown\",\"x\":930,\"y\":420}\n"
                 "{\"t\":5.05,\"type\":\"pointerUp\",\"x\":930,\"y\":420}\n");
  auto r = e2e::RunConch(
      {"run", pkg, "--data", pkg + "/data", "--input", pkg + "/input.jsonl", "--virtual-clock", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(EventLines(r.out),
            "page 3 at 0.63\n"
            "page 2 at 0.27\n"
            "click 900,400\n"
            "click 930,420\n"
            "settled on page 2 at 0.33\n")
      << r.err << r.out;
}

}  // namespace
