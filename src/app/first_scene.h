// The first scene: read from "scene.json" in the package when present, else the
// built-in default (a "GameManager" object with the GameManager component, "Canvas"
// with a canvas and its scaler, and the installer screen "Canvas/Installer" with
// "progress/Image", "progress/Text", "hint" and "version").
//
// Format: {"objects":[{"name":N, "components":[C...], "active":true, "children":[...]}...]}
// where a component is "GameManager" or a widget of widget_fields.h, by its type name
// alone or as an object with its fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/widget_fields.h"

namespace app {
class World;
}

namespace app {

// A component of the first scene: a widget type (widget_fields.h) with its fields, or
// "GameManager".
struct FirstSceneComponent {
  std::string type;
  engine::WidgetFields fields;
};

struct FirstSceneNode {
  std::string name;
  bool active = true;
  std::vector<FirstSceneComponent> components;
  std::vector<FirstSceneNode> children;
};

// Reads a first scene description. Throws std::runtime_error naming the fault
// for malformed or too deeply nested JSON, a node without a name, an unknown
// component or objects nested deeper than 64 levels.
std::vector<FirstSceneNode> ReadFirstScene(std::string_view text);

// Builds the scene: every object first, then the widget components, then
// GameManager, added by `world` (its creation hook starts the application). Throws
// std::runtime_error naming the fault for a malformed description.
void LoadFirstScene(const std::string& packageDir, World& world);

}  // namespace app
