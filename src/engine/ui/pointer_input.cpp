/*
 * Turns pointer events into calls on scene objects, then on the UI. Down picks a collider's object
 * and remembers it; Move and Up go to that object even when the pointer has left it. The three
 * share one PointerState and update it before calling out, so handlers that query Pointer see the
 * new position and held state.
 */
#include "engine/ui/pointer_input.h"

#include <exception>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/ui/collider.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

struct PointerState {
  Vector2 position;
  bool held = false;
  // Kept as a handle so that an object destroyed during the press is simply skipped at the next
  // event.
  ObjectHandle pressed;  // the scene object that took the press
};

PointerState& State() {
  static PointerState s;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { s = PointerState{}; });
  return s;
}

using MouseCall = void (MouseEventReceiver::*)();

// Calls `call` on the active and enabled receivers of the object.
void SendMouse(ObjectHandle target, MouseCall call, const char* what) {
  auto* go = ResolveAs<GameObject>(target);
  if (!go) return;
  // Handles are collected first because a handler may add or destroy components, which would upset
  // a loop over the live list. Each is resolved again just before its call.
  std::vector<ObjectHandle> receivers;
  for (const auto& c : go->components())
    if (dynamic_cast<MouseEventReceiver*>(c.get())) receivers.push_back(c->handle());
  for (ObjectHandle h : receivers) {
    auto* c = ResolveAs<Component>(h);
    if (!c || !c->isActiveAndEnabled()) continue;
    try {
      (dynamic_cast<MouseEventReceiver*>(c)->*call)();
    } catch (const std::exception& e) {
      // Looked up again, since the handler may have destroyed the object before throwing.
      auto* owner = ResolveAs<GameObject>(target);
      LogError(std::string("failed to handle ") + what + " on '" + (owner ? owner->Path() : "(destroyed)") +
               "': " + e.what());
    }
  }
}

void SendToUI(PointerPhase phase, Vector2 screen) {
  if (EventSystem* system = EventSystem::current()) system->ProcessPointer(phase, screen);
}

}  // namespace

Vector2 Pointer::position() { return State().position; }
bool Pointer::held() { return State().held; }

GameObject* Pointer::PickCollider(Vector2 screen) {
  const Camera* camera = Camera::main();
  Vector2 world = ScreenPointToWorldPointInRectangle(screen, camera);
  GameObject* top = nullptr;
  // The loop doesn't stop at the first hit: each later match replaces the earlier one, so the last
  // visited wins.
  Scene::ForEachComponent([&](Component& c) {
    auto* collider = dynamic_cast<Collider2D*>(&c);
    if (collider && collider->isActiveAndEnabled() && collider->OverlapPoint(world)) top = collider->gameObject();
  });
  return top;
}

void Pointer::Down(Vector2 screen) {
  PointerState& s = State();
  // Returns before any state changes, so an ignored press doesn't even move the pointer.
  if (s.held) {
    LogWarning("pointer press ignored: the pointer is already held");
    return;
  }
  s.position = screen;
  s.held = true;
  GameObject* hit = PickCollider(screen);
  s.pressed = hit ? hit->handle() : ObjectHandle{};
  SendMouse(s.pressed, &MouseEventReceiver::OnMouseDown, "OnMouseDown");
  SendToUI(PointerPhase::Down, screen);
}

void Pointer::Move(Vector2 screen) {
  PointerState& s = State();
  s.position = screen;
  if (s.held) SendMouse(s.pressed, &MouseEventReceiver::OnMouseDrag, "OnMouseDrag");
  SendToUI(PointerPhase::Move, screen);
}

void Pointer::Up(Vector2 screen) {
  PointerState& s = State();
  s.position = screen;
  if (!s.held) {
    SendToUI(PointerPhase::Move, screen);
    return;
  }
  s.held = false;
  // The target is copied and cleared before the call, so a handler that starts a new press doesn't
  // have it wiped afterwards.
  ObjectHandle pressed = s.pressed;
  s.pressed = {};
  SendMouse(pressed, &MouseEventReceiver::OnMouseUp, "OnMouseUp");
  SendToUI(PointerPhase::Up, screen);
}

}  // namespace engine
