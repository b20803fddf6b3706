// UI widgets as data: what the shell reads and writes of a canvas, its scaler,
// texts and images. The renderer (ui_renderer.h) and the terminal front end draw them.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/ui/color.h"
#include "engine/ui/graphic.h"

namespace engine {

class Sprite;

class Canvas : public Component {
 public:
  // Canvas units to world units, worked out by the canvas layout from the scaler.
  float scaleFactor = 1;
  const char* TypeName() const override { return "Canvas"; }
};

class CanvasScaler : public Component {
 public:
  // 0 matches the width of the reference resolution, 1 its height.
  float matchWidthOrHeight = 0;
  // The screen size the UI was designed for.
  Vector2 referenceResolution{1334, 750};
  const char* TypeName() const override { return "CanvasScaler"; }
};

// Where a text sits in its rectangle.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text : public Component {
 public:
  std::string text;
  int fontSize = 14;  // canvas units
  Color color{0.196f, 0.196f, 0.196f, 1};
  TextAnchor alignment = TextAnchor::UpperLeft;
  const char* TypeName() const override { return "Text"; }
};

// How an image covers its rectangle: whole, or filled up to `fillAmount`.
enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical };

class Image : public MaskableGraphic {
 public:
  Color color{1, 1, 1, 1};
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;                    // 0: from the left (bottom), 1: from the right (top)
  float fillAmount = 1;                  // 0 to 1
  bool useLegacyMeshGeneration = false;  // build the mesh the old way (same quad)
  // The sprite drawn, or nullptr (none set, or destroyed): the image is its colour.
  Sprite* sprite() const;
  void set_sprite(Sprite* sprite);
  // The sprite's texture when it has one, else the default white texture.
  Texture2D* mainTexture() const override;

  const char* TypeName() const override { return "Image"; }

 private:
  ObjectHandle sprite_;
};

}  // namespace engine
