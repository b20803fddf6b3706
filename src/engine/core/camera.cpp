/*
 * Finds the scene's camera and maps screen pixels to world units by scaling the distance from the
 * screen centre.
 */
#include "engine/core/camera.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/platform/device.h"

namespace engine {

Camera* Camera::main() {
  Camera* found = nullptr;
  Scene::ForEachComponent([&found](Component& c) {
    // The pass cannot stop early, so later components are ignored once a camera is found.
    if (found || !c.isActiveAndEnabled()) return;
    found = dynamic_cast<Camera*>(&c);
  });
  return found;
}

Vector2 Camera::ScreenToWorldPoint(Vector2 screen) const {
  const DeviceFacts& d = Device();
  float height = d.screenHeight > 0 ? static_cast<float>(d.screenHeight) : 1.0f;
  // With orthographicSize 5 and a height of 1000, a pixel is 0.01 units.
  float unitsPerPixel = 2.0f * orthographicSize / height;
  Vector2 centre{static_cast<float>(d.screenWidth) / 2, static_cast<float>(d.screenHeight) / 2};
  return position + (screen - centre) * unitsPerPixel;
}

Vector2 ScreenPointToWorldPointInRectangle(Vector2 screen, const Camera* camera) {
  return camera ? camera->ScreenToWorldPoint(screen) : screen;
}

}  // namespace engine
