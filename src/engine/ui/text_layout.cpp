/*
 * Turns UTF-8 text into positioned glyphs grouped in lines. Run reads the text once, handing tags
 * to Tag, which changes the styling, and characters to Place, which adds a glyph at the pen and
 * wraps when it does not fit. A line is closed by EndLine, which works out its height and
 * baseline, before NewLine stacks the next below it. Run also records where the latest paragraph
 * began, so that Append can cut back to it and carry on.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/status.h"
#include "engine/ui/color.h"

namespace engine {
namespace {

// Characters that lines may break before and after: Chinese, Japanese and Korean
// scripts and their punctuation and full-width forms.
bool Ideograph(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Decodes the UTF-8 character at `at` and moves past it; a malformed byte reads as
// the replacement character.
char32_t Decode(std::string_view s, std::size_t& at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++at;
    return b;
  }
  // A stray continuation byte or a sequence cut off by the end of the text costs one byte, so
  // decoding goes on at the next.
  if (extra < 0 || at + extra >= s.size()) {
    ++at;
    return U'\uFFFD';
  }
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes.
  char32_t c = b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto n = static_cast<unsigned char>(s[at + i]);
    if ((n >> 6) != 2) {
      ++at;
      return U'\uFFFD';
    }
    c = (c << 6) | (n & 0x3F);
  }
  at += extra + 1;
  return c;
}

}  // namespace

void TextLayout::Build(FontSet& fonts, std::string_view text, const TextStyle& style) {
  style_ = style;
  style_.pixelSize = std::clamp(style_.pixelSize, 1, 4096);
  style_.wrapWidth = std::max(1, style_.wrapWidth);
  generation_ = fonts.generation();
  glyphs_.clear();
  lines_.clear();
  styling_ = {};
  paragraphByte_ = paragraphGlyph_ = paragraphLine_ = 0;
  paragraphStyling_ = {};
  NewLine();
  Run(fonts, text, 0);
}

void TextLayout::Append(FontSet& fonts, std::string_view text) {
  glyphs_.resize(paragraphGlyph_);
  lines_.resize(paragraphLine_);
  // Tags opened in earlier paragraphs may still be in force, so the styling is put back before the
  // paragraph is read again.
  styling_ = paragraphStyling_;
  NewLine();
  Run(fonts, text, paragraphByte_);
}

void TextLayout::NewLine() {
  TextLine line;
  line.first = line.end = glyphs_.size();
  // Needs the previous line's final height, so EndLine has to run first.
  if (!lines_.empty()) line.top = lines_.back().top + lines_.back().height;
  lines_.push_back(line);
  pen_ = 0;
  breakGlyph_ = 0;
  afterIdeograph_ = false;
}

void TextLayout::EndLine(FontSet& fonts) {
  TextLine& line = lines_.back();
  int ascent = 0, height = 0;
  float width = 0;
  for (std::size_t i = line.first; i < line.end; ++i) {
    const PlacedGlyph& g = glyphs_[i];
    const FontMetrics m = fonts.Metrics(g.pixelSize);
    ascent = std::max(ascent, m.ascent);
    height = std::max(height, m.lineSkip);
    // Glyphs without ink do not widen the line, so trailing spaces do not shift centred or
    // right-aligned text.
    if (g.glyph->ink) width = std::max(width, g.x + static_cast<float>(g.glyph->advance));
  }
  // A blank line has no glyphs to measure and takes its height from the current size.
  if (line.first == line.end) {
    const FontMetrics m = fonts.Metrics(Size());
    ascent = m.ascent;
    height = m.lineSkip;
  }
  for (std::size_t i = line.first; i < line.end; ++i) glyphs_[i].baseline = ascent;
  line.width = width;
  line.height = height;
}

void TextLayout::Place(FontSet& fonts, char32_t c) {
  const int size = Size();
  const Glyph& g = fonts.Get(c, size, styling_.bold > 0);
  const bool space = c == U' ' || c == U'\u3000';
  const bool ideograph = Ideograph(c);
  if (ideograph || afterIdeograph_) breakGlyph_ = glyphs_.size();
  TextLine* line = &lines_.back();
  // Spaces may hang over the edge, and a line's first glyph stays even when too wide, so no wrap
  // leaves an empty line.
  if (!space && pen_ + static_cast<float>(g.advance) > static_cast<float>(style_.wrapWidth) &&
      glyphs_.size() > line->first) {
    // Wrap: the glyphs after the last break (or none) start the next line.
    const std::size_t from = breakGlyph_ > line->first ? breakGlyph_ : glyphs_.size();
    // With width 50 and advances of 10, "ab cde" overflows at "e": "c" moves from 30 to 0, "d" to
    // 10, and "e" lands at 20.
    const float shift = from < glyphs_.size() ? glyphs_[from].x : pen_;
    line->end = from;
    EndLine(fonts);
    const float pen = pen_ - shift;
    NewLine();
    line = &lines_.back();
    line->first = from;
    for (std::size_t i = from; i < glyphs_.size(); ++i) glyphs_[i].x -= shift;
    pen_ = pen;
  }
  const bool own = !styling_.colours.empty();
  glyphs_.push_back({&g, pen_, 0, size, own ? styling_.colours.back() : Rgba{}, own});
  line->end = glyphs_.size();
  pen_ += static_cast<float>(g.advance);
  if (space) breakGlyph_ = glyphs_.size();
  afterIdeograph_ = ideograph;
}

bool TextLayout::Tag(std::string_view text, std::size_t& at) {
  const std::size_t close = text.find('>', at);
  // Returning false leaves `at` on the '<', which Run then draws as text.
  if (close == std::string_view::npos || close - at > 40) return false;
  const std::string_view tag = text.substr(at + 1, close - at - 1);
  Styling& s = styling_;
  if (tag == "b") {
    ++s.bold;
  } else if (tag == "/b") {
    if (s.bold == 0) return false;
    --s.bold;
  } else if (tag.starts_with("color=")) {
    try {
      s.colours.push_back(ToRgba(ParseColor(tag.substr(6))));
    } catch (const Error&) {
      return false;
    }
  } else if (tag == "/color") {
    if (s.colours.empty()) return false;
    s.colours.pop_back();
  } else if (tag.starts_with("size=")) {
    const std::string_view n = tag.substr(5);
    int units = 0;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), units);
    if (ec != std::errc() || end != n.data() + n.size() || units < 1 || units > 512) return false;
    s.sizes.push_back(std::clamp(static_cast<int>(std::lround(static_cast<float>(units) * style_.scale)), 1, 4096));
  } else if (tag == "/size") {
    if (s.sizes.empty()) return false;
    s.sizes.pop_back();
  } else {
    return false;
  }
  at = close + 1;
  return true;
}

void TextLayout::Run(FontSet& fonts, std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (text[at] == '<' && Tag(text, at)) continue;
    char32_t c = Decode(text, at);
    if (c == U'\r' || c == U'\n') {
      if (c == U'\r' && at < text.size() && text[at] == '\n') ++at;
      EndLine(fonts);
      NewLine();
      paragraphByte_ = at;
      paragraphGlyph_ = glyphs_.size();
      paragraphLine_ = lines_.size() - 1;
      paragraphStyling_ = styling_;
      continue;
    }
    if (c == U'\t') {
      const float stop = static_cast<float>(std::max(1, fonts.Get(U' ', style_.pixelSize, false).advance * 4));
      // A pen already on a stop moves to the next: with stops every 16, both 16 and 20 go to 32.
      pen_ = (std::floor(pen_ / stop) + 1) * stop;
      breakGlyph_ = glyphs_.size();
      afterIdeograph_ = false;
      continue;
    }
    Place(fonts, c);
  }
  EndLine(fonts);
}

}  // namespace engine
