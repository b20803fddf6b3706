/*
 * Builds small canvas trees, runs LayoutCanvases once for a given screen size, then compares the
 * resolved rectangles with numbers worked out by hand. Anchors, offsets and pivots are only inputs
 * until that call, so each expectation has to come after it. The first test covers scaling and
 * anchoring on three screens; the second covers rectangles set directly and content shifted by a
 * scroll position.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"

namespace {

using engine::GameObject;
using engine::RectLayout;
using engine::RectTransform;
using engine::Vector2;

// The layout braces at the call sites read as lower anchor, upper anchor, pivot offset from the
// anchors, and size added to the anchored span. Nothing is resolved here; min and size become
// meaningful after LayoutCanvases.
RectTransform* Laid(GameObject* go, RectLayout layout, Vector2 pivot) {
  auto* rt = go->AddComponent<RectTransform>();
  rt->layout = layout;
  rt->pivot = pivot;
  return rt;
}

// Guards against stretched rectangles ignoring their size delta, pivots placing
// the wrong corner, nested objects resolving against the canvas instead of their
// parent, and the scaler's match blending the wrong ratio, on the three screens that
// the start-up's screen check tells apart (its match: height when wide, else width).
TEST(UiLayout, RectanglesOnTheThreeScreens) {
  // Lower-left corner and size in screen pixels, with y growing upwards.
  struct Rect {
    float x, y, w, h;
  };
  struct Case {
    Vector2 screen;
    float match;
    float scale;
    Rect stretch, bar, corner, nested;
  };
  // On 2340x1080 with match 1 the scale is 1080 / 750 = 1.44, so the stretch row loses 40 * 1.44 =
  // 57.6 of width, giving 2282.4, and starts at half of that, 28.8. On 1024x768 with match 0 it is
  // 1024 / 1334 = 0.767616.
  const Case cases[] = {
      {{1334, 750}, 1, 1, {20, 20, 1294, 710}, {100, 40, 1134, 24}, {1224, 690, 100, 50}, {667, 375, 200, 100}},
      {{2340, 1080},
       1,
       1.44f,
       {28.8f, 28.8f, 2282.4f, 1022.4f},
       {144, 57.6f, 2052, 34.56f},
       {2181.6f, 993.6f, 144, 72},
       {1170, 540, 288, 144}},
      {{1024, 768},
       0,
       0.767616f,
       {15.3523f, 15.3523f, 993.295f, 737.295f},
       {76.7616f, 30.7046f, 870.477f, 18.4228f},
       {939.562f, 721.943f, 76.7616f, 38.3808f},
       {512, 384, 153.523f, 76.7616f}},
  };
  for (const Case& c : cases) {
    engine::RunStateScope run;
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // The reference resolution is left at its default, and the expected numbers hold only while
    // that is 1334 by 750.
    canvas->AddComponent<engine::CanvasScaler>()->matchWidthOrHeight = c.match;
    auto* stretch = Laid(GameObject::Create("Stretch", canvas), {{0, 0}, {1, 1}, {0, 0}, {-40, -40}}, {0.5f, 0.5f});
    auto* bar = Laid(GameObject::Create("Bar", canvas), {{0, 0}, {1, 0}, {0, 40}, {-200, 24}}, {0.5f, 0});
    // Pivot and anchors are both the top right, so on the first screen x is 1334 - 10 - 100 = 1224
    // and y is 750 - 10 - 50 = 690.
    auto* corner = Laid(GameObject::Create("Corner", canvas), {{1, 1}, {1, 1}, {-10, -10}, {100, 50}}, {1, 1});
    auto* nested = Laid(GameObject::Create("Nested", stretch->gameObject()),
                        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}}, {0, 0});
    engine::LayoutCanvases(c.screen);
    const std::string at =
        std::to_string(static_cast<int>(c.screen.x)) + "x" + std::to_string(static_cast<int>(c.screen.y));
    EXPECT_NEAR(canvas->GetComponent<engine::Canvas>()->scaleFactor, c.scale, 1e-4) << at;
    const std::pair<const char*, std::pair<RectTransform*, Rect>> rows[] = {{"stretch", {stretch, c.stretch}},
                                                                            {"bar", {bar, c.bar}},
                                                                            {"corner", {corner, c.corner}},
                                                                            {"nested", {nested, c.nested}}};
    for (const auto& [name, row] : rows) {
      const auto& [rt, want] = row;
      EXPECT_NEAR(rt->min().x, want.x, 0.01) << at << " " << name;
      EXPECT_NEAR(rt->min().y, want.y, 0.01) << at << " " << name;
      EXPECT_NEAR(rt->size.x, want.w, 0.01) << at << " " << name;
      EXPECT_NEAR(rt->size.y, want.h, 0.01) << at << " " << name;
    }
  }
}

// Guards against objects without layout data being moved, against their children
// losing them as the parent rectangle, and against a scroll view's position not
// moving its content.
TEST(UiLayout, ObjectsWithoutLayoutDataAndScrolledContent) {
  engine::RunStateScope run;
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  GameObject* fixed = GameObject::Create("Fixed", canvas);
  auto* rt = fixed->AddComponent<RectTransform>();
  // Position is where the centred pivot sits, so the lower-left corner is (300 - 50, 200 - 20) =
  // (250, 180), which the child filling it must share.
  rt->position = {300, 200};
  rt->size = {100, 40};
  auto* child = Laid(GameObject::Create("Child", fixed), {{0, 0}, {1, 1}, {0, 0}, {0, 0}}, {0.5f, 0.5f});
  GameObject* view = GameObject::Create("View", canvas);
  Laid(view, {{0, 0}, {0, 0}, {0, 0}, {400, 100}}, {0, 0});
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  scroll->contentWidth = 1200;
  scroll->viewportWidth = 400;
  // Content exceeds the viewport by 1200 - 400 = 800, so halfway shifts the page left by 400.
  scroll->set_horizontalNormalizedPosition(0.5f);
  auto* page = Laid(GameObject::Create("Page", view), {{0, 0}, {0, 1}, {0, 0}, {400, 0}}, {0, 0});
  engine::LayoutCanvases({1334, 750});
  EXPECT_EQ(rt->position, (Vector2{300, 200}));
  EXPECT_EQ(rt->size, (Vector2{100, 40}));
  EXPECT_EQ(child->min(), (Vector2{250, 180}));
  EXPECT_EQ(child->size, (Vector2{100, 40}));
  EXPECT_EQ(page->min(), (Vector2{-400, 0}));
}

}  // namespace
