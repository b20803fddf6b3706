// Prefabs: a tree of scene objects with their UI widgets, stored in a bundle as
// JSON and turned into scene objects on demand. Scenes in bundles use the same
// node form for their root objects.
//
//   {"name": "Panel", "active": true,
//    "components": ["Canvas", {"type": "Text", "text": "hello"},
//                   {"type": "CanvasScaler", "matchWidthOrHeight": 1},
//                   {"type": "Image", "fillAmount": 0.5,
//                    "material": {"shader": "UI/Burn", "floats": {"_Cutoff": 1}}}],
//    "children": [ ...nodes... ]}
//
// Components may be written as a type name alone. Known types and their fields: the
// widgets of widget_fields.h (an Image's "material" gives it a material of its own),
// and the types added with AddTemplateComponent, which see their number fields.
//
// Thread safety: ParsePrefabNode anywhere; everything else main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/bundles/widget_fields.h"

namespace engine {

class GameObject;

// A material of a component's own: its shader and float properties.
struct PrefabMaterial {
  std::string shader;
  std::map<std::string, float> floats;
};

struct PrefabComponent {
  std::string type;
  WidgetFields fields;                     // widget types
  std::optional<PrefabMaterial> material;  // Image
  std::map<std::string, float> numbers;    // the number fields of an added type
};

// Builds a component of a type that the engine does not know itself.
using TemplateComponentBuilder = std::function<void(GameObject*, const PrefabComponent&)>;
// Makes templates accept components of `type`, built by `build`; adding a type again
// replaces its builder. Thread-safe.
void AddTemplateComponent(const std::string& type, TemplateComponentBuilder build);

struct PrefabNode {
  std::string name;
  bool active = true;
  std::vector<PrefabComponent> components;
  std::vector<PrefabNode> children;
};

// Parses one node tree from JSON text. Throws std::runtime_error "failed to read
// prefab '<what>': <reason>" for malformed JSON, a node without a name, or an
// unknown component type.
PrefabNode ParsePrefabNode(std::string_view json, const std::string& what);
// Parses {"roots": [node, ...]}; throws as ParsePrefabNode does.
std::vector<PrefabNode> ParsePrefabRoots(std::string_view json, const std::string& what);

// Creates the scene objects of `node` under `parent` (a scene root when null):
// every object first, then their components, so that each component's Awake sees
// the whole tree. Returns the new root object, owned by its parent or the scene.
GameObject* BuildPrefabNode(const PrefabNode& node, GameObject* parent);

// A prefab asset: answers loads of the scene-object type ("GameObject").
class Prefab : public Asset {
 public:
  explicit Prefab(PrefabNode root) : root_(std::move(root)) {}
  const PrefabNode& root() const { return root_; }
  // Turns the prefab's root into a scene object under `parent` (a scene root when
  // null). The new object is owned by its parent or the scene.
  GameObject* Instantiate(GameObject* parent = nullptr) const { return BuildPrefabNode(root_, parent); }
  const char* TypeName() const override { return "GameObject"; }

 private:
  PrefabNode root_;
};

}  // namespace engine
