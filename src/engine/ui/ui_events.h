// UI events: the kinds the event system sends, the event records it sends them
// with, and the dispatch of an event to the handlers on a UI object.
//
// A handler is a component that also derives from UIEventHandler. Dispatch reaches
// only handlers that are active and enabled; a handler that throws is logged as an
// error and the other handlers still run.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "engine/core/object.h"
#include "engine/core/vector.h"

namespace engine {

class EventSystem;
class GameObject;

// The event kinds, by the engine's numbering.
enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};
inline constexpr int kEventTriggerTypeCount = 17;

// "PointerEnter", "PointerExit", ... for logs.
const char* EventTriggerTypeName(EventTriggerType type);

// The record every UI event carries. Records are made with std::make_shared so that
// scripts can hold them.
class BaseEventData : public std::enable_shared_from_this<BaseEventData> {
 public:
  // `system` may be null.
  explicit BaseEventData(EventSystem* system);
  virtual ~BaseEventData() = default;

  // The event system the record belongs to; nullptr when none or destroyed.
  EventSystem* eventSystem() const;
  bool used() const { return used_; }
  void Use() { used_ = true; }
  void Reset() { used_ = false; }

 private:
  ObjectHandle system_;
  bool used_ = false;
};

// The record of one pointer (mouse or touch) as the event system tracks it.
class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  int pointerId = -1;
  Vector2 position;       // current screen position
  Vector2 pressPosition;  // screen position of the last press
  Vector2 delta;          // movement since the previous event
  int clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  ObjectHandle pointerEnter;  // the object under the pointer
  ObjectHandle pointerPress;  // the object that took the press
  ObjectHandle pointerDrag;   // the object that takes the drag
};

// One UI object under the pointer; higher depth is drawn on top.
struct RaycastResult {
  ObjectHandle gameObject;
  int depth = 0;
  Vector2 screenPosition;
};

// The role of a component that takes UI events.
class UIEventHandler {
 public:
  virtual ~UIEventHandler() = default;
  // Whether the component takes events of this kind.
  virtual bool HandlesUIEvent(EventTriggerType type) const = 0;
  virtual void OnUIEvent(EventTriggerType type, BaseEventData& data) = 0;
};

namespace ExecuteEvents {

// Sends the event to the handlers of its kind on `target` itself. Returns whether
// any handler took it; false for a null target.
bool Execute(GameObject* target, BaseEventData& data, EventTriggerType type);
// The first object from `root` up through its parents with a handler of the kind,
// or nullptr.
GameObject* GetEventHandler(GameObject* root, EventTriggerType type);
// Sends the event to GetEventHandler(root, type) and returns that object; nullptr
// when there is none or its handlers destroyed it.
GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& data, EventTriggerType type);

}  // namespace ExecuteEvents

}  // namespace engine
