// The UI widgets as scripts see them (layout_bindings.cpp, graphic_bindings.cpp and
// scene_bindings.cpp): sibling order, atlas sprites on images, UV rectangles and
// collider outlines.
#include "component_fixture.h"
#include "engine/assets/asset_types.h"
#include "engine/assets/texture.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "resources/bindings.h"
#include "script/adapt.h"

namespace components::testing {
namespace {

std::string Order(const engine::GameObject* parent) {
  std::string s;
  for (const auto& c : parent->children()) s += c->name();
  return s;
}

// Guards against scripts unable to set the drawing order, and against places
// beyond either end moving an object anywhere but to that end.
TEST_F(ComponentTest, ScriptsSetTheSiblingOrder) {
  ASSERT_EQ(Run(R"(
    local canvas = GameObject.New("Canvas")
    for _, name in ipairs({"A", "B", "C"}) do GameObject.New(name, canvas):AddComponent(RectTransform) end
  )"),
            "");
  engine::GameObject* canvas = engine::GameObject::Find("Canvas");
  ASSERT_EQ(Order(canvas), "ABC");
  const struct {
    const char* code;
    const char* order;
  } steps[] = {
      {"rt('C'):SetAsFirstSibling()", "CAB"}, {"rt('C'):SetAsLastSibling()", "ABC"},
      {"rt('A'):SetSiblingIndex(1)", "BAC"},  {"rt('B'):SetSiblingIndex(99)", "ACB"},
      {"rt('B'):SetSiblingIndex(-5)", "BAC"}, {"rt('C'):SetSiblingIndex(1)", "BCA"},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(Run(std::string(
                      "local function rt(n) return GameObject.Find('Canvas/' .. n):GetComponent(RectTransform) end ") +
                  step.code),
              "");
    EXPECT_EQ(Order(canvas), step.order) << step.code;
  }
  EXPECT_EQ(Run("assert(GameObject.Find('Canvas/A'):GetComponent(RectTransform):GetSiblingIndex() == 2)"), "");
}

// Guards against scripts unable to take a sprite out of an atlas for an image, as
// templates can.
TEST_F(ComponentTest, ScriptsAssignAnAtlasSpriteToAnImage) {
  resources::RegisterResourceBindings(state->L());
  auto atlas = engine::SpriteAtlas::Parse("texture harbor\nfish 0 0 16 16\nrope 16 0 16 16\n", "harbor");
  engine::Texture2D texture(0, 0);
  texture.SetPixels(32, 16, std::vector<std::uint8_t>(32 * 16 * 4, 255));
  atlas->SetTexture(&texture);
  script::Push(state->L(), atlas.get());
  lua_setglobal(state->L(), "atlas");
  ASSERT_EQ(Run(R"(
    local icon = GameObject.New("Icon")
    icon:AddComponent(RectTransform)
    local img = icon:AddComponent(Image)
    img.sprite = atlas:GetSprite("rope")
    assert(img.sprite ~= nil and atlas:GetSprite("anchor") == nil)
    img.type = "Sliced"
    img.sprite.border = {left = 4, bottom = 3, right = 2, top = 1}
    assert(img.sprite.border.bottom == 3)
  )"),
            "");
  EXPECT_EQ(atlas->GetSprite("rope")->border.left, 4);
  EXPECT_NE(Run("atlas:GetSprite('rope').border = {left = -1, bottom = 0, right = 0, top = 0}"), "");
  EXPECT_EQ(atlas->GetSprite("rope")->border.left, 4);
  EXPECT_EQ(engine::GameObject::Find("Icon")->GetComponent<engine::Image>()->sprite(), atlas->GetSprite("rope"));
  engine::Scene::DestroyAll();
}

// Guards against a UV rectangle or a list of points that reads back other than it
// was written, and a bad one changing anything.
TEST_F(ComponentTest, UVRectanglesAndPointListsRoundTrip) {
  ASSERT_EQ(Run(R"(
    go = GameObject.New("Holder")
    raw = go:AddComponent(RawImage)
    raw.uvRect = {x = 0.5, y = 0, width = 0.25, height = 1}
    poly = go:AddComponent(PolygonCollider2D)
    poly.points = {Vector2(0, 0), Vector2(4, 0), Vector2(0, 3)}
  )"),
            "");
  EXPECT_EQ(Eval("raw.uvRect.x .. ' ' .. raw.uvRect.width .. ' ' .. raw.uvRect.height"), "0.5 0.25 1");
  EXPECT_EQ(Eval("#poly.points .. ' ' .. tostring(poly.points[2])"), "3 (4.00, 0.00)");
  const struct {
    const char* code;
    const char* error;
  } bad[] = {
      {"raw.uvRect = {x = 0, y = 0, width = 1}", "field 'height' is not a number"},
      {"raw.uvRect = 3", "expected table, got number"},
      {"poly.points = {Vector2(1, 1), 'x'}", "entry 2 is not a Vector2"},
      {"poly.points = 5", "expected table, got number"},
  };
  for (const auto& c : bad) EXPECT_NE(Run(c.code).find(c.error), std::string::npos) << c.code;
  EXPECT_EQ(Eval("raw.uvRect.width .. ' ' .. #poly.points"), "0.25 3");
}

// Guards against a colour text that is not one being taken, or refused without
// saying which property and text it was.
TEST_F(ComponentTest, ScriptsSetColoursAsTexts) {
  ASSERT_EQ(Run(R"(
    img = GameObject.New("Swatch"):AddComponent(Image)
    img.color = "#10203040"
    assert(img.color == "#10203040")
  )"),
            "");
  for (const char* text : {"red", "#12345", "#1234567G"}) {
    std::string err = Run(std::string("img.color = '") + text + "'");
    EXPECT_NE(err.find(std::string("failed to set 'color': '") + text + "' is no colour"), std::string::npos) << err;
  }
  EXPECT_EQ(Run("assert(img.color == '#10203040')"), "");
  engine::Scene::DestroyAll();
}

}  // namespace
}  // namespace components::testing
