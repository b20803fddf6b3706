/*
 * Turns each pointer event into UI events: it raycasts, takes the topmost hit, sends exit and
 * enter events if the object under the pointer changed, and then handles the press, drag or
 * release. One PointerEventData carries the state between calls, such as the pressed object and
 * the one to drag. ProcessPointer, Press and Release look up the object under the pointer again
 * after handlers have run, since a handler may have destroyed it.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"

namespace engine {
namespace {

std::vector<ObjectHandle>& Systems() {
  static std::vector<ObjectHandle> systems;  // in the order they were enabled
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { systems.clear(); });
  return systems;
}

ObjectHandle HandleOf(const GameObject* go) { return go ? go->handle() : ObjectHandle{}; }

bool IsAncestorOrSelf(const GameObject* ancestor, const GameObject* of) {
  for (const GameObject* at = of; at; at = at->parent())
    if (at == ancestor) return true;
  return false;
}

// Visits `go` and its active descendants in drawing order. `clipped`: the point
// lies outside a scroll view that `go` is inside, so nothing there is hit (as
// nothing there is drawn).
void CollectHits(GameObject& go, Vector2 screen, const Camera* camera, int& depth, std::vector<RaycastResult>& out,
                 bool clipped) {
  if (!go.activeInHierarchy() || go.destroying()) return;
  for (const auto& c : go.components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (!g || !g->isActiveAndEnabled()) continue;
    // Graphics that cannot be hit are counted too, so the depth reflects the place in drawing
    // order and not the number of hits before it.
    int at = depth++;
    if (!g->raycastTarget || clipped) continue;
    if (const auto* r = go.GetComponent<CanvasRenderer>(); r && r->cull) continue;
    const auto* rect = go.GetComponent<RectTransform>();
    if (!rect || !rect->Contains(ScreenPointToWorldPointInRectangle(screen, camera))) continue;
    if (!g->IsRaycastLocationValid(screen, camera)) continue;
    out.push_back({go.handle(), at, screen});
  }
  // Set only after the object's own graphics were tested, so clipping by a scroll view applies to
  // its descendants. Once true it stays true further down, whatever inner scroll views contain.
  if (const auto* rect = go.GetComponent<RectTransform>(); rect && go.GetComponent<ScrollRect>())
    clipped = clipped || !rect->Contains(ScreenPointToWorldPointInRectangle(screen, camera));
  for (std::size_t i = 0; i < go.children().size(); ++i)
    CollectHits(*go.children()[i], screen, camera, depth, out, clipped);
}

bool Deeper(const RaycastResult& a, const RaycastResult& b) { return a.depth > b.depth; }

}  // namespace

EventSystem* EventSystem::current() {
  for (ObjectHandle h : Systems())
    if (auto* s = ResolveAs<EventSystem>(h)) return s;
  return nullptr;
}

void EventSystem::OnEnable() { Systems().push_back(handle()); }

void EventSystem::OnDisable() {
  std::erase(Systems(), handle());
  overUI_ = false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  results.clear();
  Scene::ForEachComponent([&](Component& c) {
    if (auto* r = dynamic_cast<GraphicRaycaster*>(&c); r && r->isActiveAndEnabled()) r->Raycast(data, results);
  });
  // Each raycaster counts depth from 0, so hits from different canvases are ranked by those
  // counts; equal depths keep the order in which the raycasters were visited.
  std::stable_sort(results.begin(), results.end(), Deeper);
}

void EventSystem::ProcessPointer(PointerPhase phase, Vector2 position) {
  if (!pointer_) pointer_ = std::make_shared<PointerEventData>(this);
  PointerEventData& p = *pointer_;
  p.Reset();
  // Must come before the position is overwritten, as it needs the one from the previous event.
  p.delta = position - p.position;
  p.position = position;
  RaycastAll(p, hits_);
  GameObject* over = hits_.empty() ? nullptr : ResolveAs<GameObject>(hits_.front().gameObject);
  overUI_ = over != nullptr;
  HandleEnterExit(over);
  over = ResolveAs<GameObject>(p.pointerEnter);  // enter and exit handlers may have destroyed it
  // A second press while held, or a move or release without a press, gets no further than enter
  // and exit events.
  if (phase == PointerPhase::Down && !held_)
    Press(over);
  else if (phase == PointerPhase::Move && held_)
    MoveHeld();
  else if (phase == PointerPhase::Up && held_)
    Release(over);
}

void EventSystem::HandleEnterExit(GameObject* over) {
  PointerEventData& p = *pointer_;
  GameObject* old = ResolveAs<GameObject>(p.pointerEnter);
  if (old == over) return;
  // Climbs from the old object to the nearest one that also contains the new one. Moving from
  // button A to button B in the same panel stops at the panel: A gets an exit, B an enter, and the
  // panel neither. With nothing under the pointer now, it ends at null and the whole old chain
  // gets exits.
  GameObject* common = old;
  while (common && !IsAncestorOrSelf(common, over)) common = common->parent();
  for (GameObject* at = old; at && at != common; at = at->parent())
    ExecuteEvents::Execute(at, p, EventTriggerType::PointerExit);
  // Stored between the two loops, so exit handlers still find the old object in the event data and
  // enter handlers find the new one.
  p.pointerEnter = HandleOf(over);
  for (GameObject* at = over; at && at != common; at = at->parent())
    ExecuteEvents::Execute(at, p, EventTriggerType::PointerEnter);
}

void EventSystem::Press(GameObject* over) {
  PointerEventData& p = *pointer_;
  held_ = true;
  p.eligibleForClick = true;
  p.dragging = false;
  p.delta = {};
  p.pressPosition = p.position;
  p.clickCount = 1;
  GameObject* pressed = ExecuteEvents::ExecuteHierarchy(over, p, EventTriggerType::PointerDown);
  over = ResolveAs<GameObject>(p.pointerEnter);
  // When no object took the press, the one that would take a click counts as pressed, so an object
  // that handles clicks alone can still be clicked.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler(over, EventTriggerType::PointerClick);
  p.pointerPress = HandleOf(pressed);
  GameObject* drag = ExecuteEvents::GetEventHandler(over, EventTriggerType::Drag);
  p.pointerDrag = HandleOf(drag);
  if (drag) ExecuteEvents::Execute(drag, p, EventTriggerType::InitializePotentialDrag);
}

void EventSystem::MoveHeld() {
  PointerEventData& p = *pointer_;
  if (!p.dragging) {
    if (!ResolveAs<GameObject>(p.pointerDrag)) return;
    Vector2 moved = p.position - p.pressPosition;
    // With a threshold of 10, a move of (6, 8) is exactly 10 pixels and starts the drag, while (6,
    // 7), about 9.2, does not. The distance is measured from the press position, so slow movement
    // adds up.
    if (std::hypot(moved.x, moved.y) < static_cast<float>(pixelDragThreshold)) return;
    ExecuteEvents::Execute(ResolveAs<GameObject>(p.pointerDrag), p, EventTriggerType::BeginDrag);
    p.dragging = true;
  }
  // A drag taken by another object, such as a scroll view around a button, ends the press: the
  // button gets its pointer up now and no click later. If one object takes both, it stays eligible
  // for a click after the drag.
  if (p.pointerPress != p.pointerDrag) {
    ExecuteEvents::Execute(ResolveAs<GameObject>(p.pointerPress), p, EventTriggerType::PointerUp);
    p.eligibleForClick = false;
    p.pointerPress = {};
  }
  ExecuteEvents::Execute(ResolveAs<GameObject>(p.pointerDrag), p, EventTriggerType::Drag);
}

void EventSystem::Release(GameObject* over) {
  PointerEventData& p = *pointer_;
  held_ = false;
  GameObject* pressed = ResolveAs<GameObject>(p.pointerPress);
  ExecuteEvents::Execute(pressed, p, EventTriggerType::PointerUp);
  // The handlers above may have destroyed objects: look everything up again.
  pressed = ResolveAs<GameObject>(p.pointerPress);
  over = ResolveAs<GameObject>(p.pointerEnter);
  GameObject* clickHandler = ExecuteEvents::GetEventHandler(over, EventTriggerType::PointerClick);
  // A click needs the release to be over the object that was pressed. A drop is sent only if no
  // click was, and goes to what lies under the pointer, not to the dragged object.
  if (pressed && pressed == clickHandler && p.eligibleForClick)
    ExecuteEvents::Execute(pressed, p, EventTriggerType::PointerClick);
  else if (p.dragging)
    ExecuteEvents::ExecuteHierarchy(over, p, EventTriggerType::Drop);
  // Sent after the drop and before the fields are cleared, so handlers of both can still read
  // which object was dragged.
  if (p.dragging) ExecuteEvents::Execute(ResolveAs<GameObject>(p.pointerDrag), p, EventTriggerType::EndDrag);
  p.eligibleForClick = false;
  p.dragging = false;
  p.pointerPress = {};
  p.pointerDrag = {};
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  // Sorted in a list of its own, so that hits already in `results` from other raycasters keep
  // their places.
  std::vector<RaycastResult> hits;
  int depth = 0;
  CollectHits(*gameObject(), data.position, ResolveAs<Camera>(eventCamera), depth, hits, false);
  std::stable_sort(hits.begin(), hits.end(), Deeper);
  results.insert(results.end(), hits.begin(), hits.end());
}

}  // namespace engine
