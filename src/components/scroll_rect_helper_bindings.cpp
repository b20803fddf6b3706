// The script surface of ScrollRectHelper.
#include "components/bindings_internal.h"
#include "components/scroll_rect_helper.h"

namespace components::detail {
namespace {

// nil removes the listener.
void AddListener(ScrollRectHelper& h, script::Function fn) {
  // An unset function needs its own branch: wrapped in the lambda below it would make a listener
  // that counts as set, yet has nothing to call.
  if (!fn) {
    h.AddOnPageChangeLuaListener({});
    return;
  }
  // The lambda keeps its own copy of `fn` for as long as it is the listener.
  h.AddOnPageChangeLuaListener([fn](int page) { fn(page); });
}

}  // namespace

void RegisterScrollRectHelperBindings(lua_State* L) {
  using script::Fn;
  // Scripts should write "totalPage" before "currentPage": the initial count of 5 does not by
  // itself provide page positions.
  ComponentClass<ScrollRectHelper>(L, "ScrollRectHelper")
      .Component()
      .Method("OnBeginDrag", Fn<&ScrollRectHelper::OnBeginDrag>)
      .Method("OnEndDrag", Fn<&ScrollRectHelper::OnEndDrag>)
      .Method("AddOnPageChangeLuaListener", Fn<&AddListener>)
      .Property("_scrollrect", Fn<&ScrollRectHelper::scrollRect>, Fn<&ScrollRectHelper::set_scrollRect>)
      .Property("totalPage", Fn<&ScrollRectHelper::totalPage>, Fn<&ScrollRectHelper::set_totalPage>)
      .Property("currentPage", Fn<&ScrollRectHelper::currentPage>, Fn<&ScrollRectHelper::set_currentPage>);
}

}  // namespace components::detail
