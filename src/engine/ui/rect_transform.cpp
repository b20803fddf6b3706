/*
 * Works out a rectangle's corners from its pivot position and size, tests points against them, and
 * maps screen points to world points.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/platform/device.h"

namespace engine {

Vector2 RectTransform::min() const { return {position.x - size.x * pivot.x, position.y - size.y * pivot.y}; }

Vector2 RectTransform::max() const { return min() + size; }

bool RectTransform::Contains(Vector2 world) const {
  Vector2 lo = min(), hi = max();
  // Edges count as inside, so a point on an edge shared by two rectangles is in both.
  return world.x >= lo.x && world.x <= hi.x && world.y >= lo.y && world.y <= hi.y;
}

Vector2 WorldPosition(const GameObject& object) {
  const auto* rect = object.GetComponent<RectTransform>();
  return rect ? rect->position : Vector2{};
}

Vector2 ScreenPointToWorldPointInRectangle(Vector2 screen, const Camera* camera) {
  return camera ? camera->ScreenToWorldPoint(screen, ScreenSize()) : screen;
}

}  // namespace engine
