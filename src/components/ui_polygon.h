// UIPolygon: a UI image that takes pointer hits only inside the outline of the 2D
// polygon collider on the same object. Without such a collider it takes none, with
// one log line until a collider is found.
//
// Thread safety: main thread only.
#pragma once

#include "engine/ui/collider.h"
#include "engine/ui/ui.h"

namespace components {

class UIPolygon : public engine::Image {
 public:
  UIPolygon() { useLegacyMeshGeneration = true; }

  // The collider in use; looked up on the object while there is none.
  engine::PolygonCollider2D* polygon() const { return engine::ResolveAs<engine::PolygonCollider2D>(_polygon); }

  // Whether the world point that the screen point shows on the image's plane,
  // through the event camera, lies inside the collider's outline (edge included);
  // the outline's points are canvas units from the object's position, scaled with
  // the canvas the object is under.
  bool IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Camera* eventCamera) override;

  const char* TypeName() const override { return "UIPolygon"; }

 private:
  engine::ObjectHandle _polygon;
  bool loggedNoCollider_ = false;
};

}  // namespace components
