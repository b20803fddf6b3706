/*
 * Makes the shared white texture on first use and keeps it.
 */
#include "engine/ui/texture.h"

namespace engine {

Texture2D* Texture2D::whiteTexture() {
  static Texture2D* white = [] {
    auto* t = new Texture2D(4, 4);
    t->set_name("white");
    return t;
  }();
  return white;
}

}  // namespace engine
