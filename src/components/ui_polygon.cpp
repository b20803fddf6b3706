/*
 * Answers hit tests by turning the screen point into a world point and asking the collider. The
 * collider is looked up when first needed and then kept as a handle.
 */
#include "components/ui_polygon.h"

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace components {

bool UIPolygon::IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Camera* eventCamera) {
  engine::PolygonCollider2D* collider = polygon();
  // An unset handle and a destroyed collider both end up here, so a collider added later is found
  // by the next hit test.
  if (!collider) {
    collider = gameObject()->GetComponent<engine::PolygonCollider2D>();
    _polygon = collider ? collider->handle() : engine::ObjectHandle{};
  }
  if (!collider) {
    if (!loggedNoCollider_)
      engine::LogWarning("UIPolygon has no polygon collider, hits refused: '" + gameObject()->Path() + "'");
    loggedNoCollider_ = true;
    return false;
  }
  loggedNoCollider_ = false;
  return collider->OverlapPoint(engine::ScreenPointToWorldPointInRectangle(screenPoint, eventCamera));
}

}  // namespace components
