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

// A layout field: reads the default when the object has no layout data; a write
// gives it layout data.
template <engine::Vector2 RectLayout::*Field>
int LayoutGet(lua_State* L) {
  PushVector2(L, Self<RectTransform>(L)->layout.value_or(RectLayout{}).*Field);
  return 1;
}
template <engine::Vector2 RectLayout::*Field>
int LayoutSet(lua_State* L) {
  RectTransform* rt = Self<RectTransform>(L);
  RectLayout l = rt->layout.value_or(RectLayout{});
  l.*Field = CheckVector2(L, 2);
  rt->layout = l;
  return 0;
}

template <class T>
int ColorGet(lua_State* L) {
  script::PushString(L, engine::ColorText(Self<T>(L)->color));
  return 1;
}
template <class T>
int ColorSet(lua_State* L) {
  try {
    Self<T>(L)->color = engine::ParseColor(script::CheckString(L, 2));
  } catch (const std::invalid_argument& e) {
    throw script::ScriptError(std::string("failed to set 'color': ") + e.what());
  }
  return 0;
}

template <class E>
E CheckNamed(lua_State* L, int idx, std::optional<E> (*parse)(std::string_view), const char* what) {
  std::string name = script::CheckString(L, idx);
  if (auto v = parse(name)) return *v;
  throw script::ScriptError(std::string("failed to set '") + what + "': unknown value '" + name + "'");
}

int ImageTypeGet(lua_State* L) {
  lua_pushstring(L, Self<engine::Image>(L)->type == engine::ImageType::Filled ? "Filled" : "Simple");
  return 1;
}
int ImageTypeSet(lua_State* L) {
  Self<engine::Image>(L)->type = CheckNamed(L, 2, engine::ParseImageType, "type");
  return 0;
}
int FillMethodGet(lua_State* L) {
  lua_pushstring(L, Self<engine::Image>(L)->fillMethod == engine::FillMethod::Horizontal ? "Horizontal" : "Vertical");
  return 1;
}
int FillMethodSet(lua_State* L) {
  Self<engine::Image>(L)->fillMethod = CheckNamed(L, 2, engine::ParseFillMethod, "fillMethod");
  return 0;
}
int SpriteGet(lua_State* L) {
  script::PushObject(L, Self<engine::Image>(L)->sprite());
  return 1;
}
int SpriteSet(lua_State* L) {
  Self<engine::Image>(L)->set_sprite(script::CheckObject<engine::Sprite>(L, 2, true));
  return 0;
}

int AlignmentGet(lua_State* L) {
  static const char* kNames[] = {"UpperLeft",  "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                 "MiddleRight", "LowerLeft",  "LowerCenter", "LowerRight"};
  lua_pushstring(L, kNames[static_cast<int>(Self<engine::Text>(L)->alignment)]);
  return 1;
}
int AlignmentSet(lua_State* L) {
  Self<engine::Text>(L)->alignment = CheckNamed(L, 2, engine::ParseTextAnchor, "alignment");
  return 0;
}
int FontSizeSet(lua_State* L) {
  int size = script::CheckInt(L, 2);
  if (size < 1 || size > 512) throw script::ScriptError("failed to set 'fontSize': not from 1 to 512");
  Self<engine::Text>(L)->fontSize = size;
  return 0;
}

int RawTextureGet(lua_State* L) {
  script::PushObject(L, Self<engine::RawImage>(L)->texture());
  return 1;
}
int RawTextureSet(lua_State* L) {
  Self<engine::RawImage>(L)->set_texture(script::CheckObject<engine::Texture2D>(L, 2, true));
  return 0;
}
int UVRectGet(lua_State* L) {
  const engine::UVRect& r = Self<engine::RawImage>(L)->uvRect;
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
  Self<engine::RawImage>(L)->uvRect = r;
  return 0;
}

}  // namespace

void RegisterLayoutBindings(lua_State* L) {
  script::ClassBuilder::Extend(L, "RectTransform")
      .Property("anchorMin", LayoutGet<&RectLayout::anchorMin>, LayoutSet<&RectLayout::anchorMin>)
      .Property("anchorMax", LayoutGet<&RectLayout::anchorMax>, LayoutSet<&RectLayout::anchorMax>)
      .Property("anchoredPosition", LayoutGet<&RectLayout::anchoredPosition>, LayoutSet<&RectLayout::anchoredPosition>)
      .Property("sizeDelta", LayoutGet<&RectLayout::sizeDelta>, LayoutSet<&RectLayout::sizeDelta>);
  script::ClassBuilder::Extend(L, "CanvasScaler")
      .Property("referenceResolution", Get<&engine::CanvasScaler::referenceResolution>,
                Set<&engine::CanvasScaler::referenceResolution>);
  script::ClassBuilder::Extend(L, "Canvas").Property("scaleFactor", Get<&engine::Canvas::scaleFactor>);
  script::ClassBuilder::Extend(L, "Image")
      .Property("color", ColorGet<engine::Image>, ColorSet<engine::Image>)
      .Property("sprite", SpriteGet, SpriteSet)
      .Property("type", ImageTypeGet, ImageTypeSet)
      .Property("fillMethod", FillMethodGet, FillMethodSet)
      .Property("fillOrigin", Get<&engine::Image::fillOrigin>, Set<&engine::Image::fillOrigin>);
  script::ClassBuilder::Extend(L, "Text")
      .Property("fontSize", Get<&engine::Text::fontSize>, FontSizeSet)
      .Property("color", ColorGet<engine::Text>, ColorSet<engine::Text>)
      .Property("alignment", AlignmentGet, AlignmentSet);
  script::ClassBuilder b(L, "RawImage", "Component");
  ComponentClass<engine::RawImage>(b)
      .Property("texture", RawTextureGet, RawTextureSet)
      .Property("uvRect", UVRectGet, UVRectSet)
      .Property("color", ColorGet<engine::RawImage>, ColorSet<engine::RawImage>);
}

}  // namespace components::detail
