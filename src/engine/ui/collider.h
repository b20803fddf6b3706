// 2D colliders: shapes on scene objects that pointer presses and hit tests find.
// Shapes are given in the object's local units, relative to its world position
// (rect_transform.h WorldPosition) plus the collider's offset.
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/vector.h"

namespace engine {

class Collider2D : public Component {
 public:
  Vector2 offset;

  // True when the world point lies in the shape, its outline included.
  virtual bool OverlapPoint(Vector2 world) const = 0;

  const char* TypeName() const override { return "Collider2D"; }
};

// A closed outline through `points` (at least three for any point to lie inside);
// concave outlines are allowed, the inside is decided by the even-odd rule.
class PolygonCollider2D : public Collider2D {
 public:
  std::vector<Vector2> points;

  bool OverlapPoint(Vector2 world) const override;

  const char* TypeName() const override { return "PolygonCollider2D"; }
};

// Whether a point lies inside a closed outline or on its edge (even-odd rule;
// outlines of fewer than three points hold nothing).
bool PolygonContains(const std::vector<Vector2>& outline, Vector2 point);

}  // namespace engine
