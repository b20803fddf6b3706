// The script surface of Eventer: its pointer and collision callbacks, and the UI
// event entries scripts add to any component.
#include "components/bindings_internal.h"
#include "components/eventer.h"

namespace components::detail {
namespace {

using script::Field;
using script::Fn;

// Bound as the static "add": script arguments 1, 2 and 3 arrive as the component, the kind and the
// function.
void Add(engine::Component& component, int kind, script::Function action) {
  // Checked before the cast below, because static_cast would turn any int into an enumerator
  // without complaint; -1, for one, stops here.
  if (kind < 0 || kind >= engine::kEventTriggerTypeCount)
    throw script::ScriptError("failed to add a UI event entry: " + std::to_string(kind) +
                              " is no UI event kind (0 to 16)");
  // Refused at registration, so that the script line that passed nil gets the error and not a
  // later event.
  if (!action) throw script::ScriptError("bad argument #3: expected function, got nil");
  // The entry's lambda holds its own copy of `action`, since the parameter is gone once Add
  // returns.
  Eventer::add(component, static_cast<engine::EventTriggerType>(kind), [action](engine::BaseEventData& data) {
    // `data` is captured by reference and belongs to the event being delivered, so this inner
    // lambda must not be kept beyond the call. Its return value is the number of arguments pushed.
    action.Call([&data](lua_State* S) {
      PushEventData(S, data);
      return 1;
    });
  });
}

}  // namespace

void RegisterEventerBindings(lua_State* L) {
  ComponentClass<Eventer>(L, "Eventer")
      .Component()
      .Static("add", Fn<&Add>)
      .Static("remove", Fn<&Eventer::remove>)
      .Static("isOnUI", Fn<&Eventer::isOnUI>)
      .Property("onMouseDown", Field<&Eventer::onMouseDown>)
      .Property("onMouseDrag", Field<&Eventer::onMouseDrag>)
      .Property("onMouseUp", Field<&Eventer::onMouseUp>)
      .Property("onMouseClick", Field<&Eventer::onMouseClick>)
      .Property("onCollisionEnter", Field<&Eventer::onCollisionEnter>)
      .Property("onCollisionExit", Field<&Eventer::onCollisionExit>)
      .Property("onCollisionStay", Field<&Eventer::onCollisionStay>);
}

}  // namespace components::detail
