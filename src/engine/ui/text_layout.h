// Text layout: places the glyphs of a UI text in lines within a wrap width, in
// time linear in the text's length.
//
// Line breaks: "\n", "\r\n" (one break) and a lone "\r". A tab moves the pen to the
// next stop (every four spaces of the text's size). Lines wrap at spaces, and
// between any two Chinese, Japanese or Korean characters; a word wider than the line
// breaks between characters. Rich-text tags style the text between them and are not
// drawn: <b>...</b>, <color=#RRGGBB> or <color=#RRGGBBAA>...</color>, and
// <size=N>...</size> (N in canvas units); a tag that is none of these is text.
//
// A text that grows by appending is laid out again from the start of its last
// paragraph only (Append), so a chat or log view costs what its new part costs.
//
// Thread safety: one layout per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/font_set.h"
#include "engine/ui/pixel_canvas.h"

namespace engine {

struct TextStyle {
  float scale = 1;     // pixels per canvas unit, for <size=N>
  int pixelSize = 14;  // the text's own size in pixels
  int wrapWidth = 1;   // pixels
};

struct PlacedGlyph {
  const Glyph* glyph;
  float x;        // the pen, from the line's left
  int baseline;   // from the line's top
  int pixelSize;  // the size it was laid out at
  Rgba colour;
  bool ownColour;  // false: the text's colour
};

struct TextLine {
  std::size_t first = 0, end = 0;  // glyphs
  float width = 0;                 // to the end of the last glyph that is not a space
  int top = 0;                     // from the text's top
  int height = 0;
};

class TextLayout {
 public:
  // Lays the text out anew.
  void Build(FontSet& fonts, std::string_view text, const TextStyle& style);
  // Lays out the text again after it grew at its end: `text` starts with the text
  // laid out last (with the same style).
  void Append(FontSet& fonts, std::string_view text);

  const std::vector<PlacedGlyph>& glyphs() const { return glyphs_; }
  const std::vector<TextLine>& lines() const { return lines_; }
  int height() const { return lines_.empty() ? 0 : lines_.back().top + lines_.back().height; }
  const TextStyle& style() const { return style_; }
  // The fonts' generation the glyphs are of.
  std::uint64_t generation() const { return generation_; }

 private:
  struct Styling {
    int bold = 0;
    std::vector<Rgba> colours;
    std::vector<int> sizes;  // pixels
  };
  void Run(FontSet& fonts, std::string_view text, std::size_t from);
  void NewLine();
  void EndLine(FontSet& fonts);
  void Place(FontSet& fonts, char32_t c);
  bool Tag(std::string_view text, std::size_t& at);
  int Size() const { return styling_.sizes.empty() ? style_.pixelSize : styling_.sizes.back(); }

  TextStyle style_;
  std::uint64_t generation_ = 0;
  std::vector<PlacedGlyph> glyphs_;
  std::vector<TextLine> lines_;  // the last one is the line being laid out
  Styling styling_;
  // Where the last paragraph starts: its byte, glyph, line and the styling there.
  std::size_t paragraphByte_ = 0, paragraphGlyph_ = 0, paragraphLine_ = 0;
  Styling paragraphStyling_;
  // The line being laid out: its pen, its last place to break (0: none), and
  // whether the last glyph was one that lines may break after.
  float pen_ = 0;
  std::size_t breakGlyph_ = 0;
  bool afterIdeograph_ = false;
};

}  // namespace engine
