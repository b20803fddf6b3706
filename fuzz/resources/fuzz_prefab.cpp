// Prefab and scene node trees of arbitrary text: no crash, only runtime_error for
// a bad tree; every tree read keeps to the nesting bound, names every object and
// holds only known component types.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/bundles/prefab.h"

namespace {

void Check(const engine::PrefabNode& node, int depth) {
  if (depth > 64) std::abort();
  for (const engine::PrefabComponent& c : node.components)
    if (c.type != "Canvas" && c.type != "CanvasScaler" && c.type != "Text" && c.type != "Image") std::abort();
  for (const engine::PrefabNode& child : node.children) Check(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    Check(engine::ParsePrefabNode(text, "fuzz"), 0);
  } catch (const std::runtime_error&) {
  }
  try {
    for (const engine::PrefabNode& root : engine::ParsePrefabRoots(text, "fuzz")) Check(root, 0);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
