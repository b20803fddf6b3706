// Pointer input against the rendered picture at two phone screens: what a press
// hits is what is drawn under it, a drag moves the content as far as the pointer
// moved, and a polygon's outline scales with its canvas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "components/ui_polygon.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/ui/collider.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_renderer.h"

namespace {

using engine::GameObject;
using engine::Vector2;

struct Screen {
  int width, height;
};
const Screen kScreens[] = {{2340, 1080}, {750, 1334}};

GameObject* Box(GameObject* parent, const char* name, engine::RectLayout layout, Vector2 pivot, engine::Color c) {
  GameObject* go = GameObject::Create(name, parent);
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->layout = layout;
  rt->pivot = pivot;
  go->AddComponent<engine::Image>()->color = c;
  return go;
}

class InputMatchesPixels : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    const Screen s = GetParam();
    GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::GraphicRaycaster>();
    canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {1334, 750};  // matches the width
    Box(canvas, "Back", {{0, 0}, {1, 1}, {0, 0}, {0, 0}}, {0.5f, 0.5f}, {0.06f, 0.12f, 0.18f, 1});
    view =
        Box(canvas, "View", {{0.5f, 0.5f}, {0.5f, 0.5f}, {-150, 0}, {400, 200}}, {0.5f, 0.5f}, {0.2f, 0.2f, 0.2f, 1});
    scroll = view->AddComponent<engine::ScrollRect>();
    scroll->contentWidth = 1200;
    scroll->viewportWidth = 400;
    const engine::Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    for (int i = 0; i < 4; ++i)  // the second straddles the view's right edge; the others lie beyond it
      Box(view, ("Button" + std::to_string(i)).c_str(), {{0, 0}, {0, 0}, {20.0f + i * 260, 40}, {200, 120}}, {0, 0},
          colours[i]);
    GameObject* shape = GameObject::Create("Shape", canvas);
    shape->AddComponent<engine::RectTransform>()->layout =
        engine::RectLayout{{0.5f, 0.5f}, {0.5f, 0.5f}, {350, 0}, {200, 200}};
    shape->AddComponent<components::UIPolygon>()->color = {1, 0, 1, 1};
    // The lower-left half of its square, in canvas units from its centre.
    shape->AddComponent<engine::PolygonCollider2D>()->points = {{-100, -100}, {100, -100}, {-100, 100}};
    renderer = std::make_unique<engine::UiRenderer>(s.width, s.height, CONCH_UI_FONT);
    Draw();
  }
  void TearDown() override {
    if (engine::Pointer::held()) engine::Pointer::Up({-1000, -1000});
    engine::Scene::DestroyAll();
  }

  void Draw() {
    engine::LayoutCanvases({static_cast<float>(GetParam().width), static_cast<float>(GetParam().height)});
    renderer->Render();
  }
  // The colour drawn at a pixel (from the top left).
  std::vector<int> Drawn(int x, int y) const {
    const std::uint8_t* p = renderer->pixels() + (static_cast<std::size_t>(y) * GetParam().width + x) * 4;
    return {p[0], p[1], p[2]};
  }
  // The centre of a pixel as a screen point (from the lower left).
  Vector2 Centre(int x, int y) const {
    return {static_cast<float>(x) + 0.5f, static_cast<float>(GetParam().height - y) - 0.5f};
  }
  // The name of the topmost object hit at the pixel's centre, or "".
  std::string Hit(int x, int y) {
    engine::EventSystem* system = engine::EventSystem::current();
    engine::PointerEventData data(system);
    data.position = Centre(x, y);
    std::vector<engine::RaycastResult> hits;
    system->RaycastAll(data, hits);
    if (hits.empty()) return "";
    auto* go = engine::ResolveAs<GameObject>(hits.front().gameObject);
    return go ? go->name() : "";
  }
  // The first column of the row drawn in the colour, or -1.
  int FirstColumn(int y, std::vector<int> colour) const {
    for (int x = 0; x < GetParam().width; ++x)
      if (Drawn(x, y) == colour) return x;
    return -1;
  }
  void Drag(Vector2 from, float dx) {
    engine::Pointer::Down(from);
    for (int i = 1; i <= 12; ++i) engine::Pointer::Move({from.x + dx * static_cast<float>(i) / 12, from.y});
    engine::Pointer::Up({from.x + dx, from.y});
    Draw();
  }

  engine::RunStateScope run;
  GameObject* view = nullptr;
  engine::ScrollRect* scroll = nullptr;
  std::unique_ptr<engine::UiRenderer> renderer;
};

// Guards against buttons clipped out of a scroll view taking presses, and against
// hits that stray from the drawn edges at scales other than 1.
TEST_P(InputMatchesPixels, PressesHitWhatIsDrawn) {
  const std::map<std::vector<int>, std::string> owners = {{{15, 31, 46}, "Back"},   {{51, 51, 51}, "View"},
                                                          {{255, 0, 0}, "Button0"}, {{0, 255, 0}, "Button1"},
                                                          {{0, 0, 255}, "Button2"}, {{255, 255, 0}, "Button3"}};
  const Screen s = GetParam();
  int probes = 0, seen = 0;
  for (int y = 1; y < s.height; y += 7)
    for (int x = 3; x < s.width; x += 11) {
      const auto drawn = Drawn(x, y);
      if (drawn == std::vector<int>{255, 0, 255}) continue;  // the polygon: below
      auto owner = owners.find(drawn);
      ASSERT_NE(owner, owners.end()) << x << "," << y;
      ++probes;
      seen += owner->second == "Button1";
      ASSERT_EQ(Hit(x, y), owner->second) << "pixel " << x << "," << y << " at " << s.width << "x" << s.height;
    }
  EXPECT_GT(seen, 10);  // the clipped button is partly drawn
  EXPECT_GT(probes, 1000);
}

// Guards against drags that move the content by screen pixels taken as canvas
// units, and against dragging past either end.
TEST_P(InputMatchesPixels, DragsMoveTheContentWithThePointer) {
  auto* rt = view->GetComponent<engine::RectTransform>();
  const Vector2 middle = (rt->min() + rt->max()) * 0.5f;
  const int row = GetParam().height - static_cast<int>(middle.y);
  const std::vector<int> green{0, 255, 0};
  const int before = FirstColumn(row, green);
  ASSERT_GT(before, 0);
  Drag(middle, -120);
  EXPECT_NEAR(FirstColumn(row, green), before - 120, 1);
  Drag(middle, 120);
  EXPECT_NEAR(FirstColumn(row, green), before, 1);
  Drag(middle, 150);  // past the left end
  EXPECT_EQ(scroll->horizontalNormalizedPosition(), 0);
  EXPECT_NEAR(FirstColumn(row, green), before, 1);
  Drag(middle, -100000);  // past the right end
  EXPECT_EQ(scroll->horizontalNormalizedPosition(), 1);
}

// Guards against a polygon outline taken in screen pixels: a press inside the drawn
// half of the square hits it, one in the other half falls through to what is below.
TEST_P(InputMatchesPixels, PolygonHitScalesWithTheCanvas) {
  auto* rt = GameObject::Find("Canvas/Shape")->GetComponent<engine::RectTransform>();
  const Vector2 lo = rt->min(), size = rt->size;
  auto at = [&](float fx, float fy) {  // a place in the square, in fractions from its lower left
    return Vector2{lo.x + size.x * fx, lo.y + size.y * fy};
  };
  engine::EventSystem* system = engine::EventSystem::current();
  auto hit = [&](Vector2 screen) {
    engine::PointerEventData data(system);
    data.position = screen;
    std::vector<engine::RaycastResult> hits;
    system->RaycastAll(data, hits);
    auto* go = hits.empty() ? nullptr : engine::ResolveAs<GameObject>(hits.front().gameObject);
    return go ? go->name() : std::string();
  };
  const struct {
    float fx, fy;
    const char* owner;
  } cases[] = {{0.05f, 0.05f, "Shape"}, {0.45f, 0.5f, "Shape"}, {0.9f, 0.05f, "Shape"}, {0.05f, 0.9f, "Shape"},
               {0.55f, 0.5f, "Back"},   {0.9f, 0.9f, "Back"},   {0.5f, 0.55f, "Back"}};
  for (const auto& c : cases) EXPECT_EQ(hit(at(c.fx, c.fy)), c.owner) << c.fx << "," << c.fy;
}

INSTANTIATE_TEST_SUITE_P(Phones, InputMatchesPixels, ::testing::ValuesIn(kScreens), [](const auto& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

}  // namespace

namespace {

// Guards against vertical and two-way views ignoring drags on their other axis,
// taking screen pixels for canvas units, or running past either end.
TEST(ScrollViewDrag, BothAxesInCanvasUnitsWithinTheEnds) {
  engine::RunStateScope run;
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>()->scaleFactor = 2;
  auto* view = GameObject::Create("View", canvas)->AddComponent<engine::ScrollRect>();
  view->vertical = true;
  view->contentWidth = view->contentHeight = 500;
  view->viewportWidth = view->viewportHeight = 100;
  view->set_horizontalNormalizedPosition(0.5f);
  view->set_verticalNormalizedPosition(0.5f);
  engine::PointerEventData drag(nullptr);
  drag.delta = {-80, 40};  // 40 and 20 canvas units: a tenth and a twentieth of the 400 to scroll
  view->OnUIEvent(engine::EventTriggerType::Drag, drag);
  EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0.6f);
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0.45f);
  EXPECT_NEAR(view->ContentOffset().x, 240, 1e-3);
  EXPECT_NEAR(view->ContentOffset().y, 220, 1e-3);
  view->horizontal = false;
  drag.delta = {-8000, -8000};
  view->OnUIEvent(engine::EventTriggerType::Drag, drag);
  EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0.6f);
  EXPECT_EQ(view->verticalNormalizedPosition(), 1);
  engine::Scene::DestroyAll();
}

}  // namespace
