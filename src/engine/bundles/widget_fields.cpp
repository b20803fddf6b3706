/*
 * Reads widget settings from a template's JSON and applies them to components on a scene object.
 * ParseWidgetFields checks each known field and stores it as an optional, so AddWidget can later
 * tell a field that was given from one that was left out. Wrong values throw with the field's name
 * while parsing. Sprites and textures stay plain names until the widget is built, when they are
 * looked up in the loaded bundles and then in the built-in resources.
 */
#include "engine/bundles/widget_fields.h"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundles/bundle.h"
#include "engine/bundles/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/ui/scroll_view.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// The position in the table is the enum value: "LowerLeft" at index 6 becomes TextAnchor 6. The
// order must therefore match the enum's.
constexpr std::array<std::string_view, 9> kAnchors = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                                      "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                      "LowerLeft",  "LowerCenter",  "LowerRight"};

// Throws the error of a field read from a template: the reason, naming the field,
// that the template's reader puts after the template's name.
[[noreturn]] void Bad(const char* field, std::string_view why) {
  throw Error(fmt::format("field \"{}\" {}", field, why));
}

float Number(const Json& j, const char* field) {
  if (!j.is_number()) Bad(field, "is not a number");
  const float v = j.get<float>();
  // A number too large for a float, such as 1e39, can turn infinite in the conversion and is
  // refused here.
  if (!std::isfinite(v)) Bad(field, "is not a finite number");
  return v;
}

// `count` may be at most 4, the size of the result; places beyond `count` stay 0. The length must
// match exactly, so a list of three is refused where two are wanted.
std::array<float, 4> Numbers(const Json& j, const char* field, std::size_t count) {
  if (!j.is_array() || j.size() != count) Bad(field, "is not a list of " + std::to_string(count) + " numbers");
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < count; ++i) out[i] = Number(j[i], field);
  return out;
}

bool Truth(const Json& j, const char* field) {
  // Only JSON true and false pass; 0 and 1 are refused.
  if (!j.is_boolean()) Bad(field, "is not true or false");
  return j.get<bool>();
}

std::string TextField(const Json& j, const char* field) {
  if (!j.is_string()) Bad(field, "is not a text");
  return j.get<std::string>();
}

// A missing field leaves `out` empty. A field that is present but null still goes to `read`, which
// refuses it as the wrong type.
template <class T, class Fn>
void Read(const Json& c, const char* field, std::optional<T>& out, Fn read) {
  if (auto it = c.find(field); it != c.end()) out = read(*it, field);
}

Vector2 Vec(const Json& j, const char* field) {
  auto n = Numbers(j, field, 2);
  return {n[0], n[1]};
}

// Adapts a name parser to the form Read expects, turning its empty result into an error that
// quotes the unknown name. Bad does not return, so the lambda needs no value after it.
template <class T>
auto Named(std::optional<T> (*parse)(std::string_view)) {
  return [parse](const Json& j, const char* field) {
    std::string name = TextField(j, field);
    if (auto v = parse(name)) return *v;
    Bad(field, "has unknown value '" + name + "'");
  };
}

// The loaded bundles' asset of that name and type, or nullptr.
Object* BundleAsset(const std::string& name, AssetType type) {
  // A bundle that has the name but yields no asset of this type does not end the search; the next
  // bundle is tried.
  for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
    if (b->Contains(name))
      if (Object* o = b->LoadAsset(name, type)) return o;
  return nullptr;
}

Sprite* FindSprite(const std::string& name) {
  // The first slash splits atlas from sprite: "icons/star" looks for "star" in atlas "icons", and
  // "a/b/c" for "b/c" in atlas "a". When that finds nothing, the full name is tried as a bundle's
  // sprite and then as a resource path.
  if (auto slash = name.find('/'); slash != std::string::npos) {
    std::string atlas = name.substr(0, slash), sprite = name.substr(slash + 1);
    if (auto* a = dynamic_cast<SpriteAtlas*>(BundleAsset(atlas, AssetType::SpriteAtlas)))
      if (Sprite* s = a->GetSprite(sprite)) return s;
  }
  if (auto* s = dynamic_cast<Sprite*>(BundleAsset(name, AssetType::Sprite))) return s;
  return Resources::LoadSprite(name);
}

Texture2D* FindTexture(const std::string& name) {
  if (auto* t = dynamic_cast<Texture2D*>(BundleAsset(name, AssetType::Texture2D))) return t;
  // Built-in images are loaded as sprites, so the texture comes from the sprite, which stays in
  // the resource cache.
  Sprite* s = Resources::LoadSprite(name);
  return s ? s->texture() : nullptr;
}

template <class T>
T* Ensure(GameObject& go) {
  if (T* t = go.GetComponent<T>()) return t;
  return go.AddComponent<T>();
}

// A missing image is just a warning: the widget is still created, without it.
void Missing(const GameObject& go, const char* what, const std::string& name) {
  LogWarning(std::string("no ") + what + " '" + name + "' for '" + go.Path() + "'");
}

}  // namespace

// The list must agree with the branches of AddWidget. A name found only here would pass parsing
// and throw when built, and one found only there would be refused by the prefab parser.
bool IsWidgetType(std::string_view type) {
  for (std::string_view t : {"Canvas", "CanvasScaler", "Text", "Image", "RawImage", "RectTransform", "ScrollRect"})
    if (t == type) return true;
  return false;
}

// Names match exactly, including case, so "upperleft" gives nullopt.
std::optional<TextAnchor> ParseTextAnchor(std::string_view name) {
  for (std::size_t i = 0; i < kAnchors.size(); ++i)
    if (kAnchors[i] == name) return static_cast<TextAnchor>(i);
  return std::nullopt;
}

// Both tables are indexed by enum value in either direction, for parsing and for naming, so a
// reordered entry would change what stored templates mean.
constexpr std::array<std::string_view, 4> kImageTypes = {"Simple", "Sliced", "Tiled", "Filled"};
constexpr std::array<std::string_view, 5> kFillMethods = {"Horizontal", "Vertical", "Radial90", "Radial180",
                                                          "Radial360"};

// "Filled" sits at index 3 and so becomes ImageType 3; an unknown name gives nullopt, which Named
// turns into an error.
std::optional<ImageType> ParseImageType(std::string_view name) {
  for (std::size_t i = 0; i < kImageTypes.size(); ++i)
    if (kImageTypes[i] == name) return static_cast<ImageType>(i);
  return std::nullopt;
}

std::optional<FillMethod> ParseFillMethod(std::string_view name) {
  for (std::size_t i = 0; i < kFillMethods.size(); ++i)
    if (kFillMethods[i] == name) return static_cast<FillMethod>(i);
  return std::nullopt;
}

// Neither function checks the index, so the value must be one that has an entry in its table.
std::string_view ImageTypeName(ImageType type) { return kImageTypes[static_cast<std::size_t>(type)]; }
std::string_view FillMethodName(FillMethod method) { return kFillMethods[static_cast<std::size_t>(method)]; }

// Every known field is read whatever the component type, so a bad "fontSize" throws even on an
// Image. Field names not listed here are ignored, and JSON that is not an object gives fields that
// are all empty.
WidgetFields ParseWidgetFields(const Json& c) {
  WidgetFields f;
  if (!c.is_object()) return f;
  Read(c, "text", f.text, TextField);
  Read(c, "matchWidthOrHeight", f.matchWidthOrHeight, Number);
  Read(c, "fillAmount", f.fillAmount, Number);
  Read(c, "referenceResolution", f.referenceResolution, Vec);
  Read(c, "pivot", f.pivot, Vec);
  Read(c, "anchorMin", f.anchorMin, Vec);
  Read(c, "anchorMax", f.anchorMax, Vec);
  Read(c, "anchoredPosition", f.anchoredPosition, Vec);
  Read(c, "sizeDelta", f.sizeDelta, Vec);
  Read(c, "color", f.color, [](const Json& j, const char* field) {
    try {
      return ParseColor(TextField(j, field));
    } catch (const Error& e) {
      Bad(field, e.what());
    }
  });
  Read(c, "sprite", f.sprite, TextField);
  Read(c, "texture", f.texture, TextField);
  Read(c, "imageType", f.imageType, Named(ParseImageType));
  Read(c, "fillMethod", f.fillMethod, Named(ParseFillMethod));
  Read(c, "fillOrigin", f.fillOrigin, [](const Json& j, const char* field) {
    // The type test comes first, so a text or a fraction is refused before it is converted.
    if (!j.is_number_integer() || j.get<int>() < 0 || j.get<int>() > 3) Bad(field, "is not 0, 1, 2 or 3");
    return j.get<int>();
  });
  Read(c, "fillClockwise", f.fillClockwise, Truth);
  Read(c, "horizontal", f.horizontal, Truth);
  Read(c, "vertical", f.vertical, Truth);
  Read(c, "fontSize", f.fontSize, [](const Json& j, const char* field) {
    // A size written as 12.0 is refused too, since the JSON library stores it as a floating-point
    // number.
    if (!j.is_number_integer() || j.get<int>() < 1 || j.get<int>() > 512)
      Bad(field, "is not a whole number from 1 to 512");
    return j.get<int>();
  });
  Read(c, "alignment", f.alignment, Named(ParseTextAnchor));
  Read(c, "uvRect", f.uvRect, [](const Json& j, const char* field) {
    auto n = Numbers(j, field, 4);
    // The four numbers fill UVRect in the order they are listed.
    return UVRect{n[0], n[1], n[2], n[3]};
  });
  Read(c, "contentWidth", f.contentWidth, Number);
  Read(c, "viewportWidth", f.viewportWidth, Number);
  Read(c, "horizontalNormalizedPosition", f.horizontalNormalizedPosition, Number);
  Read(c, "contentHeight", f.contentHeight, Number);
  Read(c, "viewportHeight", f.viewportHeight, Number);
  Read(c, "verticalNormalizedPosition", f.verticalNormalizedPosition, Number);
  return f;
}

// Adds the widget and copies over the fields that were given; the others keep the component's own
// defaults, except for three with a fallback here: matchWidthOrHeight 0, an empty text and
// fillAmount 1. Fields that the type does not use are ignored.
Component* AddWidget(GameObject& go, std::string_view type, const WidgetFields& f) {
  if (type == "Canvas") return go.AddComponent<Canvas>();
  if (type == "CanvasScaler") {
    auto* s = go.AddComponent<CanvasScaler>();
    s->matchWidthOrHeight = f.matchWidthOrHeight.value_or(0);
    if (f.referenceResolution) s->referenceResolution = *f.referenceResolution;
    return s;
  }
  if (type == "Text") {
    auto* t = go.AddComponent<Text>();
    t->text = f.text.value_or("");
    if (f.fontSize) t->fontSize = *f.fontSize;
    if (f.color) t->color = *f.color;
    if (f.alignment) t->alignment = *f.alignment;
    return t;
  }
  if (type == "Image") {
    auto* i = go.AddComponent<Image>();
    i->fillAmount = f.fillAmount.value_or(1);
    if (f.color) i->color = *f.color;
    if (f.imageType) i->type = *f.imageType;
    if (f.fillMethod) i->fillMethod = *f.fillMethod;
    if (f.fillOrigin) i->fillOrigin = *f.fillOrigin;
    if (f.fillClockwise) i->fillClockwise = *f.fillClockwise;
    if (f.sprite) {
      // The lookup happens at build time, so a sprite is found even if its bundle was loaded after
      // the template was parsed.
      if (Sprite* s = FindSprite(*f.sprite))
        i->set_sprite(s);
      else
        Missing(go, "sprite", *f.sprite);
    }
    return i;
  }
  if (type == "RawImage") {
    auto* r = go.AddComponent<RawImage>();
    if (f.color) r->color = *f.color;
    if (f.uvRect) r->uvRect = *f.uvRect;
    if (f.texture) {
      if (Texture2D* t = FindTexture(*f.texture))
        r->set_texture(t);
      else
        Missing(go, "texture", *f.texture);
    }
    return r;
  }
  if (type == "ScrollRect") {
    auto* s = go.AddComponent<ScrollRect>();
    if (f.contentWidth) s->contentWidth = *f.contentWidth;
    if (f.viewportWidth) s->viewportWidth = *f.viewportWidth;
    if (f.horizontalNormalizedPosition) s->set_horizontalNormalizedPosition(*f.horizontalNormalizedPosition);
    if (f.horizontal) s->horizontal = *f.horizontal;
    if (f.vertical) s->vertical = *f.vertical;
    if (f.contentHeight) s->contentHeight = *f.contentHeight;
    if (f.viewportHeight) s->viewportHeight = *f.viewportHeight;
    if (f.verticalNormalizedPosition) s->set_verticalNormalizedPosition(*f.verticalNormalizedPosition);
    return s;
  }
  if (type == "RectTransform") {
    // Reuses a RectTransform the object already has, so this entry adjusts it instead of adding a
    // second one.
    auto* rt = Ensure<RectTransform>(go);
    if (f.pivot) rt->pivot = *f.pivot;
    // The layout is optional and stays unset when none of its four fields is given, for example
    // with a pivot alone. Otherwise the existing layout, or a default one, is copied, changed and
    // stored: with just "sizeDelta" [100, 50], the anchors and position keep their earlier values.
    if (f.anchorMin || f.anchorMax || f.anchoredPosition || f.sizeDelta) {
      RectLayout l = rt->layout.value_or(RectLayout{});
      if (f.anchorMin) l.anchorMin = *f.anchorMin;
      if (f.anchorMax) l.anchorMax = *f.anchorMax;
      if (f.anchoredPosition) l.anchoredPosition = *f.anchoredPosition;
      if (f.sizeDelta) l.sizeDelta = *f.sizeDelta;
      rt->layout = l;
    }
    return rt;
  }
  // Each type that IsWidgetType accepts has returned by now, so this is reached only with a name
  // that was not checked there first.
  throw Error(fmt::format("unknown widget '{}'", type));
}

}  // namespace engine
