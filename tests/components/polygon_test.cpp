#include "components/ui_polygon.h"

#include "component_fixture.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/platform/device.h"
#include "engine/ui/collider.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace components::testing {
namespace {

using engine::Vector2;

// Guards against wrong answers on edges, corners and in the notch of a concave outline.
TEST(PolygonContains, EdgesAndConcaveOutlines) {
  // A "U": the notch 1..3 x 1..3 is outside.
  const std::vector<Vector2> u = {{0, 0}, {4, 0}, {4, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
  struct Case {
    const char* name;
    Vector2 p;
    bool inside;
  };
  const Case cases[] = {
      {"left arm", {0.5f, 2}, true},        {"bottom bar", {2, 0.5f}, true},
      {"right arm", {3.5f, 2.5f}, true},    {"in the notch", {2, 2}, false},
      {"notch floor edge", {2, 1}, true},   {"notch inner corner", {1, 1}, true},
      {"outer bottom edge", {2, 0}, true},  {"outer corner", {4, 3}, true},
      {"arm top edge", {0.5f, 3}, true},    {"above the notch opening", {2, 3}, false},
      {"outside left", {-0.01f, 1}, false}, {"outside right at a vertex height", {5, 3}, false},
      {"outside below", {2, -0.5f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::PolygonContains(u, c.p), c.inside) << c.name;
  EXPECT_FALSE(engine::PolygonContains({{0, 0}, {1, 1}}, {0.5f, 0.5f}));  // two points hold nothing
  EXPECT_FALSE(engine::PolygonContains({}, {0, 0}));
}

class UIPolygonTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    system = engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    canvas = engine::GameObject::Create("Canvas");
    raycaster = canvas->AddComponent<engine::GraphicRaycaster>();
    shape = engine::GameObject::Create("Shape", canvas);
    auto* rect = shape->AddComponent<engine::RectTransform>();
    rect->position = {200, 200};
    rect->size = {200, 200};
    polygon = shape->AddComponent<UIPolygon>();
  }
  bool Hit(Vector2 screen) {
    engine::PointerEventData data(system);
    data.position = screen;
    std::vector<engine::RaycastResult> hits;
    raycaster->Raycast(data, hits);
    return !hits.empty();
  }
  engine::EventSystem* system = nullptr;
  engine::GameObject* canvas = nullptr;
  engine::GraphicRaycaster* raycaster = nullptr;
  engine::GameObject* shape = nullptr;
  UIPolygon* polygon = nullptr;
};

// Guards against the image taking hits outside its outline, or missing the
// collider's position relative to the image.
TEST_F(UIPolygonTest, HitsOnlyInsideTheCollider) {
  EXPECT_TRUE(polygon->useLegacyMeshGeneration);
  auto* collider = shape->AddComponent<engine::PolygonCollider2D>();
  collider->points = {{-100, -100}, {100, -100}, {-100, 100}};  // the lower-left half of the rectangle
  struct Case {
    Vector2 screen;
    bool hit;
  };
  const Case cases[] = {
      {{120, 120}, true}, {{280, 280}, false}, {{200, 200}, true}, {{300, 100}, true}, {{290, 150}, false}};
  for (const Case& c : cases) EXPECT_EQ(Hit(c.screen), c.hit) << c.screen.x << "," << c.screen.y;
}

// Guards against the screen point being used as a world point when the canvas is
// seen through a camera.
TEST_F(UIPolygonTest, EventCameraConvertsTheScreenPoint) {
  engine::GameObject* camObject = engine::GameObject::Create("UICamera");
  auto* camera = camObject->AddComponent<engine::Camera>();
  camera->position = {200, 200};
  camera->orthographicSize = engine::Device().screenHeight / 2.0f;  // one world unit a pixel, centred on the shape
  raycaster->eventCamera = camera->handle();
  auto* collider = shape->AddComponent<engine::PolygonCollider2D>();
  collider->points = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  Vector2 centre{engine::Device().screenWidth / 2.0f, engine::Device().screenHeight / 2.0f};
  EXPECT_TRUE(polygon->IsRaycastLocationValid(centre, camera));
  EXPECT_FALSE(polygon->IsRaycastLocationValid({200, 200}, camera));
  EXPECT_TRUE(polygon->IsRaycastLocationValid({200, 200}, nullptr));
}

// Guards against a missing collider crashing, taking hits or flooding the log, and
// against the lookup not finding a collider added later.
TEST_F(UIPolygonTest, WithoutColliderNoHitAndOneLogLine) {
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Hit({200, 200}));
  EXPECT_EQ(Logged("UIPolygon has no polygon collider, hits refused: 'Canvas/Shape'"), 1);
  auto* collider = shape->AddComponent<engine::PolygonCollider2D>();
  collider->points = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
  EXPECT_TRUE(Hit({200, 200}));
  EXPECT_EQ(polygon->polygon(), collider);
}

}  // namespace
}  // namespace components::testing
