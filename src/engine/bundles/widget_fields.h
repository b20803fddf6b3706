// The widget components of scene and prefab templates, with their fields:
//
//   {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
//    "anchoredPosition": [0, 40], "sizeDelta": [-80, 24]}
//   {"type": "CanvasScaler", "referenceResolution": [1334, 750], "matchWidthOrHeight": 1}
//   {"type": "Image", "color": "#203040", "sprite": "harbor/fish", "imageType": "Filled",
//    "fillMethod": "Horizontal", "fillOrigin": 0, "fillAmount": 0.5, "fillClockwise": true}
//     (imageType: Simple, Sliced, Tiled or Filled; fillMethod: Horizontal, Vertical,
//     Radial90, Radial180 or Radial360; fillOrigin 0 to 3, as ui.h numbers them)
//   {"type": "Text", "text": "hello", "fontSize": 24, "color": "#FFFFFF", "alignment": "MiddleCenter"}
//   {"type": "RawImage", "texture": "bg", "uvRect": [0, 0, 0.5, 1], "color": "#FFFFFF"}
//   {"type": "ScrollRect", "contentWidth": 1200, "viewportWidth": 400, "horizontalNormalizedPosition": 0.5,
//    "vertical": true, "contentHeight": 900, "viewportHeight": 300, "verticalNormalizedPosition": 1,
//    "horizontal": true}
//   "Canvas"
//
// A RectTransform with any of the anchor fields has layout data (layout.h). Sprites
// are named "ATLAS/SPRITE" (a sprite of a loaded sprite atlas) or by the name of a
// sprite asset in a loaded bundle, else by a built-in resource path; textures by the
// name of a texture asset in a loaded bundle, else by a built-in resource path. A
// name that finds nothing is logged as a warning and leaves the widget without it.
//
// Thread safety: ParseWidgetFields anywhere; AddWidget main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/ui/color.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace engine {

class GameObject;

struct WidgetFields {
  std::optional<std::string> text;
  std::optional<float> matchWidthOrHeight, fillAmount;
  std::optional<Vector2> referenceResolution;
  std::optional<Vector2> pivot, anchorMin, anchorMax, anchoredPosition, sizeDelta;
  std::optional<Color> color;
  std::optional<std::string> sprite, texture;
  std::optional<ImageType> imageType;
  std::optional<FillMethod> fillMethod;
  std::optional<int> fillOrigin, fontSize;
  std::optional<TextAnchor> alignment;
  std::optional<UVRect> uvRect;
  std::optional<float> contentWidth, viewportWidth, horizontalNormalizedPosition;
  std::optional<float> contentHeight, viewportHeight, verticalNormalizedPosition;
  std::optional<bool> fillClockwise, horizontal, vertical;
};

// True for the component types that templates may name (every widget above).
bool IsWidgetType(std::string_view type);

// Reads the fields of a component written as a JSON object. Throws
// engine::Error naming the field for a field of the wrong kind or an unknown
// enumeration or colour text.
WidgetFields ParseWidgetFields(const nlohmann::json& component);

// Adds a component of a widget type to `go` (the RectTransform already there is
// reused) and sets the fields given. Returns the component, owned by `go`.
Component* AddWidget(GameObject& go, std::string_view type, const WidgetFields& fields);

// The names that templates and scripts use for the enumerations; nullopt for others.
std::optional<TextAnchor> ParseTextAnchor(std::string_view name);
std::optional<ImageType> ParseImageType(std::string_view name);
std::optional<FillMethod> ParseFillMethod(std::string_view name);
// The names that the parsers read.
std::string_view ImageTypeName(ImageType type);
std::string_view FillMethodName(FillMethod method);

}  // namespace engine
