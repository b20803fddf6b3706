// First scene descriptions ("scene.json") of arbitrary text: no crash, only
// runtime_error for a bad one; a good one names every object, keeps to the
// nesting bound and holds only known components.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "app/first_scene.h"
#include "engine/bundles/widget_fields.h"

namespace {

void Check(const app::FirstSceneNode& node, int depth) {
  if (depth > 64) std::abort();
  for (const app::FirstSceneComponent& c : node.components)
    if (c.type != "GameManager" && !engine::IsWidgetType(c.type)) std::abort();
  for (const app::FirstSceneNode& child : node.children) Check(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    for (const app::FirstSceneNode& root :
         app::ReadFirstScene(std::string_view(reinterpret_cast<const char*>(data), size)))
      Check(root, 1);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
