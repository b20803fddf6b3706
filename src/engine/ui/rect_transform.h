// The rectangle of a UI object, in world units (screen pixels for a canvas drawn
// over the screen).
//
// An object with layout data (`layout`) has its rectangle worked out by the canvas
// layout (layout.h) from its anchors, anchored position, size delta and pivot against
// its parent's rectangle; an object without keeps the position and size it was given.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include "engine/core/component.h"
#include "engine/core/vector.h"

namespace engine {

class Camera;
class GameObject;

// Layout data as game UIs give it, in canvas units (before the canvas scaler).
struct RectLayout {
  Vector2 anchorMin{0.5f, 0.5f};  // the lower-left anchor, as a fraction of the parent's size
  Vector2 anchorMax{0.5f, 0.5f};  // the upper-right anchor
  Vector2 anchoredPosition;       // the pivot's offset from the anchors' reference point
  Vector2 sizeDelta{100, 100};    // the size beyond the distance between the anchors
  bool operator==(const RectLayout&) const = default;
};

class RectTransform : public Component {
 public:
  Vector2 position;                  // the pivot's place in the world
  Vector2 size{100, 100};            // width and height
  Vector2 pivot{0.5f, 0.5f};         // the pivot as a fraction of the size from the lower left
  std::optional<RectLayout> layout;  // none: position and size stay as set

  // Lower-left and upper-right corners in the world.
  Vector2 min() const;
  Vector2 max() const;
  // True when the world point lies in the rectangle, edges included.
  bool Contains(Vector2 world) const;

  const char* TypeName() const override { return "RectTransform"; }
};

// The world position of an object: its rectangle's pivot, or the origin for an
// object without a RectTransform.
Vector2 WorldPosition(const GameObject& object);

// The world point on a UI rectangle's plane that a screen point shows through
// `camera` on the device's screen; without a camera (a canvas drawn over the
// screen) the screen point itself.
Vector2 ScreenPointToWorldPointInRectangle(Vector2 screen, const Camera* camera);

}  // namespace engine
