#include "components/eventer.h"

#include "components/script_values.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/ui/event_system.h"

namespace components {
namespace {

[[maybe_unused]] const bool reset = engine::OnRunReset([] {
  Eventer::eventData.reset();
  Eventer::list.clear();
  Eventer::graphicRaycaster = Eventer::eventSystem = {};
  Eventer::flagOnUI = false;
});

template <class T>
T* Lookup(engine::ObjectHandle& cached, const char* objectName) {
  if (auto* found = engine::ResolveAs<T>(cached)) return found;
  engine::GameObject* go = engine::GameObject::Find(objectName);
  T* found = go ? go->GetComponent<T>() : nullptr;
  // A failed search clears the handle, so the next call searches again.
  cached = found ? found->handle() : engine::ObjectHandle{};
  return found;
}

}  // namespace

Eventer* Eventer::add(engine::Component& component, engine::EventTriggerType type, Callback action) {
  engine::GameObject* go = component.gameObject();
  Eventer* eventer = go->GetComponent<Eventer>();
  if (!eventer) eventer = go->AddComponent<Eventer>();
  // Entries accumulate: adding the same action twice stores it twice.
  eventer->triggers.push_back({type, {std::move(action)}});
  return eventer;
}

void Eventer::remove(engine::Component& component) {
  if (Eventer* eventer = component.gameObject()->GetComponent<Eventer>()) eventer->triggers.clear();
}

bool Eventer::isOnUI() {
  engine::ObjectHandle before = eventSystem;
  auto* system = Lookup<engine::EventSystem>(eventSystem, "EventSystem");
  // The record is tied to the event system it was built with, so a changed handle forces a new
  // one.
  if (system && (!eventData || eventSystem != before)) eventData = std::make_shared<engine::PointerEventData>(system);
  auto* raycaster = Lookup<engine::GraphicRaycaster>(graphicRaycaster, "Canvas");
  if (!system || !raycaster) {
    flagOnUI = false;
    return false;
  }
  eventData->position = eventData->pressPosition = engine::Pointer::position();
  list.clear();
  raycaster->Raycast(*eventData, list);
  flagOnUI = !list.empty();
  return flagOnUI;
}

void Eventer::CallWithPosition(const script::Function& callback) const {
  engine::Vector2 p = engine::Pointer::position();
  callback(engine::Vector3{p.x, p.y, 0});
}

void Eventer::OnMouseDown() {
  if (!onMouseDown || isOnUI()) return;
  CallWithPosition(onMouseDown);
}

void Eventer::OnMouseDrag() {
  if (onMouseDrag && !flagOnUI) CallWithPosition(onMouseDrag);
}

void Eventer::OnMouseUp() {
  // The handle is taken first because onMouseUp may destroy this component, after which no member
  // may be read.
  engine::ObjectHandle self = handle();
  if (onMouseUp && !flagOnUI) CallWithPosition(onMouseUp);
  if (!engine::Resolve(self)) return;  // onMouseUp destroyed this component
  if (onMouseClick && !flagOnUI) CallWithPosition(onMouseClick);
}

void Eventer::OnCollision(engine::ContactPhase phase, const std::shared_ptr<engine::Collision>& collision) {
  const script::Function& callback = phase == engine::ContactPhase::Enter  ? onCollisionEnter
                                     : phase == engine::ContactPhase::Stay ? onCollisionStay
                                                                           : onCollisionExit;
  callback.Call([&collision](lua_State* L) {
    PushCollision(L, collision);
    return 1;
  });
}

}  // namespace components
