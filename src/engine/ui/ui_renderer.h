// The UI renderer: draws every root canvas of the scene into an offscreen picture,
// in hierarchy and sibling order, honouring the active flags and enabled components.
//
// It draws images (colour, sprite, filled images cut at `fillAmount`), texts (laid
// out by text_layout.h in the renderer's fonts at the text's size times the canvas
// scale, within the rectangle, aligned as asked), raw images (texture and UV
// rectangle, which repeats the texture outside 0..1), the meshes of other graphics
// (their canvas renderer's vertices, in canvas units from the object's position or,
// for graphics whose mesh spans their rectangle, in fractions of it, with their
// texture coordinates), clips the children of a scroll view to its rectangle, and
// turns the whole picture grey while the main camera's object has an enabled
// Grayscale effect. Objects without a RectTransform draw nothing of their own, and
// rectangles that are not finite draw nothing. Rectangles are drawn by the pixel
// canvas (pixel_canvas.h). The renderer reads the widgets and never changes them.
//
// What it keeps between frames is bounded: a text's layout and a mesh texture's
// upload are let go of after a frame that did not draw them, and glyphs are bounded
// by the fonts' budget. A frame that changes nothing allocates nothing.
//
// Thread safety: one renderer per thread, on the thread that drives the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class UiRenderer {
 public:
  // A renderer of a picture of width x height pixels, drawing texts in the font
  // file `fontFile` (a TrueType or OpenType file or collection), and characters it
  // lacks in `fallbackFontFile` (none when empty or missing). Throws
  // engine::Error "failed to start 'renderer': <reason>" for a size below 1
  // or above 16384, or a main font that does not open.
  UiRenderer(int width, int height, const std::string& fontFile, const std::string& fallbackFontFile = "");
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

  // What is kept between frames: text layouts, mesh textures, glyph bytes.
  std::size_t keptTexts() const;
  std::size_t keptTextures() const;
  std::size_t glyphBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
