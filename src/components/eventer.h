// Eventer: forwards pointer presses, drags, releases and clicks on its object's
// collider, the object's physics contacts, and UI events registered with `add`,
// to script functions.
//
// Pointer actions that land on the user interface are filtered out: a press runs
// the UI test (isOnUI) only when onMouseDown is set, and the following drags and the
// release use the result of the most recent test, which every Eventer shares.
//
// Thread safety: main thread only (the statics are not locked).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/physics_contacts.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/pointer_input.h"
#include "script/function_ref.h"

namespace components {

class Eventer : public engine::EventTrigger, public engine::MouseEventReceiver, public engine::ContactReceiver {
 public:
  script::Function onMouseDown;  // called with the pointer's screen position (Vector3)
  script::Function onMouseDrag;
  script::Function onMouseUp;
  script::Function onMouseClick;      // right after onMouseUp, at the same release
  script::Function onCollisionEnter;  // called with the collision record
  script::Function onCollisionExit;
  script::Function onCollisionStay;

  // The pointer record of the UI test; none until the first test.
  static inline std::shared_ptr<engine::PointerEventData> eventData;
  // The reusable list of UI hits.
  static inline std::vector<engine::RaycastResult> list;
  // The UI raycaster of the object "Canvas" and the event system of the object
  // "EventSystem", found by the first test and looked up again once destroyed.
  static inline engine::ObjectHandle graphicRaycaster;
  static inline engine::ObjectHandle eventSystem;
  // The result of the most recent UI test.
  static inline bool flagOnUI = false;

  // Appends an entry of `type` running `action` to the Eventer of the component's
  // object, adding an Eventer when it has none. Returns that Eventer. Throws
  // std::logic_error when the object is being destroyed.
  static Eventer* add(engine::Component& component, engine::EventTriggerType type, Callback action);
  // Removes every entry of the Eventer of the component's object, if it has one.
  static void remove(engine::Component& component);
  // Whether the pointer is over a UI element of the canvas; false when there is no
  // "EventSystem" object with an event system or no "Canvas" object with a raycaster.
  static bool isOnUI();

  void OnMouseDown() override;
  void OnMouseDrag() override;
  void OnMouseUp() override;
  void OnCollision(engine::ContactPhase phase, const std::shared_ptr<engine::Collision>& collision) override;

  const char* TypeName() const override { return "Eventer"; }

 private:
  void CallWithPosition(const script::Function& callback) const;
};

}  // namespace components
