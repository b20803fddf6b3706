// Image effects that a camera's object may carry. Each is switched by enabling or
// disabling its component.
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/component.h"

namespace engine {

// Draws the camera's image in shades of grey while enabled.
class Grayscale : public Component {
 public:
  const char* TypeName() const override { return "Grayscale"; }
};

}  // namespace engine
