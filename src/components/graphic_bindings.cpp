// The script surface of the UI graphics: Image (colour, sprite, fill, material),
// Text (text, size, colour, alignment) and RawImage (texture, UV rectangle, colour).
// Colours are texts "#RRGGBB" or "#RRGGBBAA"; enumerations are their names
// ("Filled", "MiddleCenter"); a UV rectangle is a table {x=, y=, width=, height=}.
#include <stdexcept>

#include "components/bindings_internal.h"
#include "engine/assets/asset_types.h"
#include "engine/bundles/widget_fields.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/ui.h"
#include "script/number_text.h"

namespace script {
// A UV rectangle: a table {x=, y=, width=, height=}.
template <>
struct Traits<engine::UVRect> {
  // Leaves one new table on the stack. A script that reads a rectangle therefore gets a copy:
  // changing a field of it does not reach the widget until the table is assigned back.
  static void Push(lua_State* L, const engine::UVRect& r) {
    lua_createtable(L, 0, 4);
    // Only the first entry spells out std::pair: it fixes the element type of the list, and the
    // bare braces after it convert to that type.
    for (const auto& [name, value] : {std::pair{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}) {
      lua_pushnumber(L, value);
      // With the value on top the table is at -2; lua_setfield pops the value, which puts the
      // table back on top for the next field.
      lua_setfield(L, -2, name);
    }
  }
  // All four fields are required: an absent one reads as nil and fails the number test, so {x=0,
  // y=0} is refused with 'width' named.
  static engine::UVRect Check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) BadArgument(L, idx, "table");
    engine::UVRect r;
    // The pairs carry pointers into `r`, so writing through `out` fills the result although each
    // pair is itself a copy.
    for (auto [name, out] : {std::pair{"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}}) {
      lua_getfield(L, idx, name);
      // lua_isnumber also accepts a string that converts to a number, so width="0.5" is read as
      // 0.5.
      const bool number = lua_isnumber(L, -1);
      *out = static_cast<float>(lua_tonumber(L, -1));
      // Popped before the test can throw, so the stack is level on both paths and a negative idx
      // still finds the table in the next round.
      lua_pop(L, 1);
      if (!number) throw ScriptError("bad argument #" + std::to_string(idx) + ": field '" + name + "' is not a number");
    }
    return r;
  }
};
}  // namespace script

namespace components::detail {
namespace {

using script::Field;
using script::Fn;
using script::Getter;

template <class T>
std::string ColorGet(const T& widget) {
  return engine::ColorText(widget.color);
}
// ParseColor throws before the assignment happens, so a bad text leaves the old colour in place.
// The engine error is rethrown as a ScriptError that says which property was being set.
template <class T>
void ColorSet(T& widget, const std::string& text) {
  try {
    widget.color = engine::ParseColor(text);
  } catch (const engine::Error& e) {
    throw script::ScriptError(engine::FailureText("set", "color", e.what()));
  }
}
// Getter and setter for one widget type as a single value, so that Image, Text and RawImage share
// one colour conversion.
template <class T>
constexpr script::Accessors kColor{Fn<&ColorGet<T>>, Fn<&ColorSet<T>>};

// Turns a name into its enumerator with the given parser. `what` is the property name for the
// message: "Foo" for "type" gives "failed to set 'type': unknown value 'Foo'". Callers assign the
// result, so a throw leaves their field unchanged.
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
// The same range holds whatever the current fillMethod is, so scripts may set the two properties
// in either order.
void FillOriginSet(engine::Image& image, int origin) {
  if (origin < 0 || origin > 3) throw script::ScriptError("failed to set 'fillOrigin': not 0, 1, 2 or 3");
  image.fillOrigin = origin;
}
void FillMethodSet(engine::Image& image, const std::string& name) {
  image.fillMethod = Named(name, engine::ParseFillMethod, "fillMethod");
}

const char* AlignmentGet(const engine::Text& text) {
  // Indexed by the enumerator's value, so the order here must follow engine::TextAnchor, with
  // values from 0 to 8: 4 gives "MiddleCenter". Writing goes through ParseTextAnchor instead, so a
  // name must be known to both for a value read to be writable again.
  static const char* kNames[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                 "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
  return kNames[static_cast<int>(text.alignment)];
}
void AlignmentSet(engine::Text& text, const std::string& name) {
  text.alignment = Named(name, engine::ParseTextAnchor, "alignment");
}
// Both ends are allowed: 1 and 512 are stored, 0 and 513 throw and keep the old size.
void FontSizeSet(engine::Text& text, int size) {
  if (size < 1 || size > 512) throw script::ScriptError("failed to set 'fontSize': not from 1 to 512");
  text.fontSize = size;
}

// A number given as text is written as scripts print it.
int SetText(lua_State* L) {
  // Works on the Lua stack directly (1 is the widget, 2 the value) because it has to see the type
  // before any conversion: the number 5 goes through NumberText, while the string "5.0" is kept as
  // written.
  script::Check<engine::Text*>(L, 1)->text =
      lua_type(L, 2) == LUA_TNUMBER ? script::NumberText(lua_tonumber(L, 2)) : script::Check<std::string>(L, 2);
  return 0;
}

}  // namespace

void RegisterGraphicBindings(lua_State* L) {
  // "material" has a getter only, so scripts cannot assign one. "fillOrigin" is read straight from
  // the member but written through the range check.
  ComponentClass<engine::Image>(L, "Image")
      .Component()
      .Property("color", kColor<engine::Image>)
      .Property("sprite", Fn<&engine::Image::sprite>, Fn<&engine::Image::set_sprite>)
      .Property("type", Fn<&ImageTypeGet>, Fn<&ImageTypeSet>)
      .Property("fillMethod", Fn<&FillMethodGet>, Fn<&FillMethodSet>)
      .Property("fillOrigin", Getter<&engine::Image::fillOrigin>, Fn<&FillOriginSet>)
      .Property("fillClockwise", Field<&engine::Image::fillClockwise>)
      .Property("fillAmount", Field<&engine::Image::fillAmount>)
      .Property("material", Fn<&engine::Image::material>)
      .Method("CreateOwnMaterial", Fn<&engine::Image::CreateOwnMaterial>);
  ComponentClass<engine::Text>(L, "Text")
      .Component()
      .Property("text", Getter<&engine::Text::text>, Fn<&SetText>)
      .Property("fontSize", Getter<&engine::Text::fontSize>, Fn<&FontSizeSet>)
      .Property("color", kColor<engine::Text>)
      .Property("alignment", Fn<&AlignmentGet>, Fn<&AlignmentSet>);
  // "uvRect" is converted by the Traits specialisation at the top, which must stay declared ahead
  // of this use.
  ComponentClass<engine::RawImage>(L, "RawImage")
      .Component()
      .Property("texture", Fn<&engine::RawImage::texture>, Fn<&engine::RawImage::set_texture>)
      .Property("uvRect", Field<&engine::RawImage::uvRect>)
      .Property("color", kColor<engine::RawImage>);
}

}  // namespace components::detail
