// UI widgets as data: what the shell reads and writes of a canvas, its scaler,
// texts and images. The front end draws them.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

namespace engine {

class Canvas : public Component {
 public:
  const char* TypeName() const override { return "Canvas"; }
};

class CanvasScaler : public Component {
 public:
  // 0 matches the width of the reference resolution, 1 its height.
  float matchWidthOrHeight = 0;
  const char* TypeName() const override { return "CanvasScaler"; }
};

class Text : public Component {
 public:
  std::string text;
  const char* TypeName() const override { return "Text"; }
};

class Image : public MaskableGraphic {
 public:
  float fillAmount = 1;  // 0 to 1
  bool useLegacyMeshGeneration = false;  // build the mesh the old way (same quad)
  const char* TypeName() const override { return "Image"; }
};

}  // namespace engine
