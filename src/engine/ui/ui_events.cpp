/*
 * Finds the components that take a UI event of a given kind and calls them. ExecuteHierarchy
 * climbs from an object through its parents by way of GetEventHandler, then passes the first match
 * to Execute, which calls the matching components on that one object. The search and the delivery
 * share the test in HandlerOf, so an object is picked by the same rule by which its components are
 * called. Objects and components are kept as handles across handler calls, because a handler may
 * destroy them.
 */
#include "engine/ui/ui_events.h"

#include <exception>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/event_system.h"

namespace engine {
namespace {

UIEventHandler* HandlerOf(Component& c, EventTriggerType type) {
  // The cast goes sideways from Component to an unrelated base, so it needs run-time type
  // information and gives null for a component that takes no events.
  auto* h = dynamic_cast<UIEventHandler*>(&c);
  return h && c.isActiveAndEnabled() && h->HandlesUIEvent(type) ? h : nullptr;
}

bool HasHandler(const GameObject& go, EventTriggerType type) {
  for (const auto& c : go.components())
    if (HandlerOf(*c, type)) return true;
  return false;
}

}  // namespace

const char* EventTriggerTypeName(EventTriggerType type) {
  static const char* const names[kEventTriggerTypeCount] = {"PointerEnter",
                                                            "PointerExit",
                                                            "PointerDown",
                                                            "PointerUp",
                                                            "PointerClick",
                                                            "Drag",
                                                            "Drop",
                                                            "Scroll",
                                                            "UpdateSelected",
                                                            "Select",
                                                            "Deselect",
                                                            "Move",
                                                            "InitializePotentialDrag",
                                                            "BeginDrag",
                                                            "EndDrag",
                                                            "Submit",
                                                            "Cancel"};
  int i = static_cast<int>(type);
  // An enum can hold a number outside its list through a cast, so 17 or -1 gives "Unknown" instead
  // of reading past the table.
  return i >= 0 && i < kEventTriggerTypeCount ? names[i] : "Unknown";
}

BaseEventData::BaseEventData(EventSystem* system) : system_(system ? system->handle() : ObjectHandle{}) {}

EventSystem* BaseEventData::eventSystem() const { return ResolveAs<EventSystem>(system_); }

namespace ExecuteEvents {

bool Execute(GameObject* target, BaseEventData& data, EventTriggerType type) {
  if (!target) return false;
  // Handlers may add or destroy components: collect them first, call the live ones.
  ObjectHandle targetHandle = target->handle();
  std::vector<ObjectHandle> handlers;
  for (const auto& c : target->components())
    if (HandlerOf(*c, type)) handlers.push_back(c->handle());
  for (ObjectHandle h : handlers) {
    auto* c = ResolveAs<Component>(h);
    if (!c) continue;
    // Tested again because an earlier handler in this loop may have disabled this one since it was
    // collected.
    UIEventHandler* handler = HandlerOf(*c, type);
    if (!handler) continue;
    try {
      handler->OnUIEvent(type, data);
    } catch (const std::exception& e) {
      // The handler that threw may have destroyed the target first, so the path is read through
      // the handle.
      auto* go = ResolveAs<GameObject>(targetHandle);
      LogError(std::string("failed to handle ") + EventTriggerTypeName(type) + " on '" +
               (go ? go->Path() : std::string("(destroyed)")) + "': " + e.what());
    }
  }
  // Counts the handlers collected at the start, so the result is true even if they threw or were
  // gone before their turn.
  return !handlers.empty();
}

GameObject* GetEventHandler(GameObject* root, EventTriggerType type) {
  for (GameObject* at = root; at; at = at->parent())
    if (HasHandler(*at, type)) return at;
  return nullptr;
}

GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& data, EventTriggerType type) {
  GameObject* target = GetEventHandler(root, type);
  if (!target) return nullptr;
  // Taken before the call, since `target` may dangle once the handlers have run.
  ObjectHandle h = target->handle();
  Execute(target, data, type);
  return ResolveAs<GameObject>(h);
}

}  // namespace ExecuteEvents

}  // namespace engine
