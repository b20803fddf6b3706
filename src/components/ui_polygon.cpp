/*
 * Decides whether a pointer hit counts for the image, by carrying the screen point to world space
 * and then into the collider's own units for the outline test. The collider comes from the stored
 * handle, or from a fresh lookup when that resolves to nothing.
 */
#include "components/ui_polygon.h"

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace components {

bool UIPolygon::IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Camera* eventCamera) {
  engine::PolygonCollider2D* collider = polygon();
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
  // The outline is in canvas units from the object's position, scaled with its canvas.
  const float scale = engine::CanvasScaleOf(*gameObject());
  // Written as a negated comparison so that NaN is refused along with 0 and negatives, before the
  // division below.
  if (!(scale > 0)) return false;
  const engine::Vector2 world = engine::ScreenPointToWorldPointInRectangle(screenPoint, eventCamera);
  // With scale 2, the object at (100, 50), a world point (140, 70) and offset (5, 0), this gives
  // (40, 20) * 0.5 - (5, 0) = (15, 10).
  const engine::Vector2 local = (world - engine::WorldPosition(*gameObject())) * (1 / scale) - collider->offset;
  return engine::PolygonContains(collider->points, local);
}

}  // namespace components
