/*
 * Picks the scene's active camera and maps screen pixels to world points through its orthographic
 * size.
 */
#include "engine/core/camera.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

Camera* Camera::main() {
  Camera* found = nullptr;
  Scene::ForEachComponent([&found](Component& c) {
    if (found || !c.isActiveAndEnabled()) return;
    found = dynamic_cast<Camera*>(&c);
  });
  return found;
}

Vector2 Camera::ScreenToWorldPoint(Vector2 screen, Vector2 screenSize) const {
  float height = screenSize.y > 0 ? screenSize.y : 1.0f;
  float unitsPerPixel = 2.0f * orthographicSize / height;
  // With orthographicSize 5 on an 800 by 600 screen, (400, 600) lies 300 pixels above the centre,
  // so 5 units above position.
  return position + (screen - screenSize * 0.5f) * unitsPerPixel;
}

}  // namespace engine
