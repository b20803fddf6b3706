// RawImage: a UI graphic that draws a rectangle of a texture (its UV rectangle, in
// fractions of the texture from the lower left) over its object's rectangle.
//
// Thread safety: main thread only.
#pragma once

#include "engine/ui/color.h"
#include "engine/ui/graphic.h"

namespace engine {

// A rectangle in texture coordinates.
struct UVRect {
  float x = 0;
  float y = 0;
  float width = 1;
  float height = 1;
  bool operator==(const UVRect&) const = default;
};

class RawImage : public MaskableGraphic {
 public:
  Color color{1, 1, 1, 1};
  UVRect uvRect;

  // The texture set, or nullptr (none set, or destroyed).
  Texture2D* texture() const;
  void set_texture(Texture2D* texture);
  // `texture` when set, else the default white texture.
  Texture2D* mainTexture() const override;

  const char* TypeName() const override { return "RawImage"; }

 private:
  ObjectHandle texture_;
};

}  // namespace engine
