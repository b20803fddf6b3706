// Cameras: an orthographic view of the world, centred on `position`, that shows
// `orthographicSize` world units from the centre to the top edge of the screen.
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/vector.h"

namespace engine {

class Camera : public Component {
 public:
  Vector2 position;            // the world point at the centre of the screen
  float orthographicSize = 5;  // half the screen height in world units; > 0

  // The first active and enabled camera of the scene, or nullptr.
  static Camera* main();

  // The world point that a screen point (pixels from the lower left) shows on a
  // screen of `screenSize` pixels (a height of 0 counts as 1).
  Vector2 ScreenToWorldPoint(Vector2 screen, Vector2 screenSize) const;

  const char* TypeName() const override { return "Camera"; }
};

}  // namespace engine
