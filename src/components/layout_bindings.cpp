// Bindings of the layout and look of UI widgets: the anchors of RectTransform, the
// scaler's reference resolution, Image colour, sprite and fill, Text size, colour
// and alignment, and RawImage. Colours are texts "#RRGGBB" or "#RRGGBBAA";
// enumerations are their names ("Filled", "MiddleCenter"); a UV rectangle is a table
// {x=, y=, width=, height=}.
#include <stdexcept>

#include "components/bindings_internal.h"
#include "engine/assets/asset_types.h"
#include "engine/assets/widget_fields.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace components::detail {
namespace {

using engine::RectLayout;
using engine::RectTransform;

using script::Field;
using script::Fn;
using script::Getter;

// A layout field: reads the default when the object has no layout data; a write
// gives it layout data.
template <engine::Vector2 RectLayout::*F>
engine::Vector2 LayoutGet(const RectTransform& rt) {
  return rt.layout.value_or(RectLayout{}).*F;
}
template <engine::Vector2 RectLayout::*F>
void LayoutSet(RectTransform& rt, engine::Vector2 v) {
  RectLayout l = rt.layout.value_or(RectLayout{});
  l.*F = v;
  rt.layout = l;
}
template <engine::Vector2 RectLayout::*F>
constexpr script::Accessors kLayout{Fn<&LayoutGet<F>>, Fn<&LayoutSet<F>>};

template <class T>
std::string ColorGet(const T& widget) {
  return engine::ColorText(widget.color);
}
template <class T>
void ColorSet(T& widget, const std::string& text) {
  try {
    widget.color = engine::ParseColor(text);
  } catch (const engine::Error& e) {
    throw script::ScriptError(engine::FailureText("set", "color", e.what()));
  }
}
template <class T>
constexpr script::Accessors kColor{Fn<&ColorGet<T>>, Fn<&ColorSet<T>>};

template <class E>
E Named(const std::string& name, std::optional<E> (*parse)(std::string_view), const char* what) {
  if (auto v = parse(name)) return *v;
  throw script::ScriptError(std::string("failed to set '") + what + "': unknown value '" + name + "'");
}

std::string ImageTypeGet(const engine::Image& image) { return std::string(engine::ImageTypeName(image.type)); }
void ImageTypeSet(engine::Image& image, const std::string& name) {
  image.type = Named(name, engine::ParseImageType, "type");
}
std::string FillMethodGet(const engine::Image& image) { return std::string(engine::FillMethodName(image.fillMethod)); }
void FillOriginSet(engine::Image& image, int origin) {
  if (origin < 0 || origin > 3) throw script::ScriptError("failed to set 'fillOrigin': not 0, 1, 2 or 3");
  image.fillOrigin = origin;
}
void FillMethodSet(engine::Image& image, const std::string& name) {
  image.fillMethod = Named(name, engine::ParseFillMethod, "fillMethod");
}

const char* AlignmentGet(const engine::Text& text) {
  static const char* kNames[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                 "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
  return kNames[static_cast<int>(text.alignment)];
}
void AlignmentSet(engine::Text& text, const std::string& name) {
  text.alignment = Named(name, engine::ParseTextAnchor, "alignment");
}
void FontSizeSet(engine::Text& text, int size) {
  if (size < 1 || size > 512) throw script::ScriptError("failed to set 'fontSize': not from 1 to 512");
  text.fontSize = size;
}

int UVRectGet(lua_State* L) {
  const engine::UVRect& r = script::Check<engine::RawImage*>(L, 1)->uvRect;
  lua_createtable(L, 0, 4);
  const std::pair<const char*, float> fields[] = {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
  for (const auto& [name, value] : fields) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
  }
  return 1;
}
int UVRectSet(lua_State* L) {
  script::CheckTable(L, 2);
  engine::UVRect r;
  for (auto [name, out] : {std::pair{"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}}) {
    lua_getfield(L, 2, name);
    if (!lua_isnumber(L, -1)) {
      lua_pop(L, 1);
      throw script::ScriptError(std::string("failed to set 'uvRect': field '") + name + "' is not a number");
    }
    *out = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  script::Check<engine::RawImage*>(L, 1)->uvRect = r;
  return 0;
}

}  // namespace

void RegisterLayoutBindings(lua_State* L) {
  script::ClassBuilder::Extend(L, "RectTransform")
      .Property("anchorMin", kLayout<&RectLayout::anchorMin>)
      .Property("anchorMax", kLayout<&RectLayout::anchorMax>)
      .Property("anchoredPosition", kLayout<&RectLayout::anchoredPosition>)
      .Property("sizeDelta", kLayout<&RectLayout::sizeDelta>);
  script::ClassBuilder::Extend(L, "CanvasScaler")
      .Property("referenceResolution", Field<&engine::CanvasScaler::referenceResolution>);
  script::ClassBuilder::Extend(L, "Canvas").Property("scaleFactor", Getter<&engine::Canvas::scaleFactor>);
  script::ClassBuilder::Extend(L, "Image")
      .Property("color", kColor<engine::Image>)
      .Property("sprite", Fn<&engine::Image::sprite>, Fn<&engine::Image::set_sprite>)
      .Property("type", Fn<&ImageTypeGet>, Fn<&ImageTypeSet>)
      .Property("fillMethod", Fn<&FillMethodGet>, Fn<&FillMethodSet>)
      .Property("fillOrigin", Getter<&engine::Image::fillOrigin>, Fn<&FillOriginSet>)
      .Property("fillClockwise", Field<&engine::Image::fillClockwise>);
  script::ClassBuilder::Extend(L, "Text")
      .Property("fontSize", Getter<&engine::Text::fontSize>, Fn<&FontSizeSet>)
      .Property("color", kColor<engine::Text>)
      .Property("alignment", Fn<&AlignmentGet>, Fn<&AlignmentSet>);
  script::ClassBuilder b(L, "RawImage", "Component");
  script::ComponentClass<engine::RawImage>(b)
      .Property("texture", Fn<&engine::RawImage::texture>, Fn<&engine::RawImage::set_texture>)
      .Property("uvRect", UVRectGet, UVRectSet)
      .Property("color", kColor<engine::RawImage>);
}

}  // namespace components::detail
