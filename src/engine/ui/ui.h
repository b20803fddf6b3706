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

// How an image covers its rectangle: whole (Simple); as nine slices whose edges
// keep the sprite's border unscaled (Sliced); repeating the sprite at its size
// (Tiled); or filled up to `fillAmount` (Filled).
enum class ImageType { Simple, Sliced, Tiled, Filled };
// How a filled image fills: across, up, or sweeping round a corner (a quarter
// turn), an edge's middle (a half turn) or its centre (a whole turn).
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public MaskableGraphic {
 public:
  Color color{1, 1, 1, 1};
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
  // Radial90, the corner: 0 lower left, 1 upper left, 2 upper right, 3 lower right.
  // Radial180, the edge: 0 bottom, 1 left, 2 top, 3 right. Radial360, the
  // direction it starts in from the centre: 0 down, 1 right, 2 up, 3 left.
  int fillOrigin = 0;
  float fillAmount = 1;                  // 0 to 1
  bool fillClockwise = true;             // the direction of a radial sweep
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
