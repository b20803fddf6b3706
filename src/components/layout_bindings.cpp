// The script surface of the UI layout: RectTransform (its place, size and layout
// anchors, and its sibling order, which is the drawing order), Canvas, CanvasScaler
// and ScrollRect.
#include "components/bindings_internal.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"

namespace components::detail {
namespace {

using engine::RectLayout;
using engine::RectTransform;
using engine::ScrollRect;

using script::Field;
using script::Fn;
using script::Getter;

// A layout field: reads the default when the object has no layout data; a write
// gives it layout data.
template <engine::Vector2 RectLayout::*F>
engine::Vector2 LayoutGet(const RectTransform& rt) {
  // value_or yields a temporary and the field is returned by value, so reading neither creates
  // layout data nor leaves a reference to the temporary.
  return rt.layout.value_or(RectLayout{}).*F;
}
// A read, change and write back of the whole layout, so that setting one field keeps the others.
template <engine::Vector2 RectLayout::*F>
void LayoutSet(RectTransform& rt, engine::Vector2 v) {
  // Starts from the present layout, or from the defaults when there is none: a first write of
  // sizeDelta = (100, 50) stores those two numbers and leaves the anchors at their defaults.
  RectLayout l = rt.layout.value_or(RectLayout{});
  l.*F = v;
  // `l` is a copy, so nothing changes on the object until this assignment, which also makes an
  // empty optional hold a value.
  rt.layout = l;
}
// The member pointer is a template argument, so each layout field gets its own pair of plain
// functions, and a new Vector2 field needs only one more Property line.
template <engine::Vector2 RectLayout::*F>
constexpr script::Accessors kLayout{Fn<&LayoutGet<F>>, Fn<&LayoutSet<F>>};

// Sibling order of a UI object, which is its drawing order.
int SiblingIndex(const RectTransform& rt) { return rt.gameObject()->GetSiblingIndex(); }
// Order is kept by the game object, not by RectTransform, so these functions only pass the request
// on; the index goes through unchecked.
void SetSiblingIndex(RectTransform& rt, int index) { rt.gameObject()->SetSiblingIndex(index); }
void SetAsFirstSibling(RectTransform& rt) { rt.gameObject()->SetAsFirstSibling(); }
void SetAsLastSibling(RectTransform& rt) { rt.gameObject()->SetAsLastSibling(); }

}  // namespace

void RegisterLayoutBindings(lua_State* L) {
  // "position", "size" and "pivot" are written straight into the component, while the four layout
  // properties go through LayoutSet. Only the latter give the object layout data, so turning one
  // of them into a plain Field would lose that step.
  ComponentClass<RectTransform>(L, "RectTransform")
      .Component()
      .Property("position", Field<&RectTransform::position>)
      .Property("size", Field<&RectTransform::size>)
      .Property("pivot", Field<&RectTransform::pivot>)
      .Property("anchorMin", kLayout<&RectLayout::anchorMin>)
      .Property("anchorMax", kLayout<&RectLayout::anchorMax>)
      .Property("anchoredPosition", kLayout<&RectLayout::anchoredPosition>)
      .Property("sizeDelta", kLayout<&RectLayout::sizeDelta>)
      .Method("GetSiblingIndex", Fn<&SiblingIndex>)
      .Method("SetSiblingIndex", Fn<&SetSiblingIndex>)
      .Method("SetAsFirstSibling", Fn<&SetAsFirstSibling>)
      .Method("SetAsLastSibling", Fn<&SetAsLastSibling>);
  // Getter without a setter: scripts can read the scale factor but not assign it.
  ComponentClass<engine::Canvas>(L, "Canvas").Component().Property("scaleFactor", Getter<&engine::Canvas::scaleFactor>);
  ComponentClass<engine::CanvasScaler>(L, "CanvasScaler")
      .Component()
      .Property("matchWidthOrHeight", Field<&engine::CanvasScaler::matchWidthOrHeight>)
      .Property("referenceResolution", Field<&engine::CanvasScaler::referenceResolution>);
  // The two normalized positions go through ScrollRect's own functions, both for reading and for
  // writing. The content and viewport sizes and the direction switches are plain members, so a
  // write to them runs no other code.
  ComponentClass<ScrollRect>(L, "ScrollRect")
      .Component()
      .Property("horizontalNormalizedPosition", Fn<&ScrollRect::horizontalNormalizedPosition>,
                Fn<&ScrollRect::set_horizontalNormalizedPosition>)
      .Property("horizontal", Field<&ScrollRect::horizontal>)
      .Property("contentWidth", Field<&ScrollRect::contentWidth>)
      .Property("viewportWidth", Field<&ScrollRect::viewportWidth>)
      .Property("verticalNormalizedPosition", Fn<&ScrollRect::verticalNormalizedPosition>,
                Fn<&ScrollRect::set_verticalNormalizedPosition>)
      .Property("vertical", Field<&ScrollRect::vertical>)
      .Property("contentHeight", Field<&ScrollRect::contentHeight>)
      .Property("viewportHeight", Field<&ScrollRect::viewportHeight>);
}

}  // namespace components::detail
