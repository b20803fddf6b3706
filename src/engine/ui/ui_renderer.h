// The UI renderer: draws every root canvas of the scene into an offscreen picture,
// in hierarchy and sibling order, honouring the active flags and enabled components.
//
// It draws images (colour, sprite, filled images cut at `fillAmount`), texts (in the
// renderer's font at the text's size times the canvas scale, wrapped within the
// rectangle, aligned as asked), raw images (texture and UV rectangle), the meshes of
// other graphics (their canvas renderer's vertices, in canvas units from the object's
// position, with their texture coordinates), clips the children of a scroll view to
// its rectangle, and turns the whole picture grey while the main camera's object has
// an enabled Grayscale effect. Objects without a RectTransform draw nothing of their
// own. The renderer reads the widgets and never changes them; what it uploads of
// textures and texts is kept between frames, so a frame that changes nothing
// allocates nothing.
//
// Thread safety: one renderer per thread, on the thread that drives the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class UiRenderer {
 public:
  // A renderer of a picture of width x height pixels, drawing texts in the font
  // file `fontFile` (a TrueType or OpenType file or collection). Throws
  // std::runtime_error "failed to start the renderer: <reason>" for a size below 1
  // or above 16384, or a font that does not open.
  UiRenderer(int width, int height, const std::string& fontFile);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Draws the current scene over a black background.
  void Render();

  int width() const;
  int height() const;
  // The last picture: 8-bit red, green, blue and alpha, rows from the top, width x 4
  // bytes a row. Valid until the renderer is destroyed.
  const std::uint8_t* pixels() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
