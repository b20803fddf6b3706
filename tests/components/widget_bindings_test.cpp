/*
 * Moves sibling objects from Lua and reads the child order back through the engine's own object
 * tree, so a script call that has no effect there fails.
 */
#include "component_fixture.h"
#include "engine/core/game_object.h"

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
  // Each step starts from the order the one before left, so the rows depend on their sequence.
  // Indices count from 0 and are clamped: from BAC, 99 puts B last (ACB), then -5 puts it first
  // (BAC).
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
  // The last step left BCA, so A reads back as 2.
  EXPECT_EQ(Run("assert(GameObject.Find('Canvas/A'):GetComponent(RectTransform):GetSiblingIndex() == 2)"), "");
}

}  // namespace
}  // namespace components::testing
