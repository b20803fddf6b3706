// The rectangle of a UI object, in canvas pixels (the world units of UI objects).
// A canvas drawn over the screen has one canvas pixel per screen pixel.
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/vector.h"

namespace engine {

class GameObject;

class RectTransform : public Component {
 public:
  Vector2 position;            // the pivot's place in the world
  Vector2 size{100, 100};      // width and height
  Vector2 pivot{0.5f, 0.5f};   // the pivot as a fraction of the size from the lower left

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

}  // namespace engine
