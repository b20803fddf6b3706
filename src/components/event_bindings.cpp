#include "components/bindings_internal.h"
#include "engine/core/physics_contacts.h"
#include "engine/ui/event_system.h"

namespace components {
namespace {

using engine::BaseEventData;
using engine::Collision;
using engine::PointerEventData;
using namespace detail;

using script::Fn;
using script::Getter;

int RelativeVelocity(lua_State* L) {
  Collision* c = script::Check<Collision*>(L, 1);
  // Both kinds of collision use the same C++ record with 3D vectors; a 2D one drops z here.
  if (c->dimensions == 2)
    PushVector2(L, {c->relativeVelocity.x, c->relativeVelocity.y});
  else
    PushVector3(L, c->relativeVelocity);
  return 1;
}
std::size_t ContactCount(const Collision& c) { return c.contacts.size(); }
// Contacts as a sequence of {point = ..., normal = ...}.
int Contacts(lua_State* L) {
  Collision* c = script::Check<Collision*>(L, 1);
  // The array part is sized for the contacts up front; no contacts give an empty table, not nil.
  lua_createtable(L, static_cast<int>(c->contacts.size()), 0);
  int i = 0;
  for (const engine::ContactPoint& p : c->contacts) {
    lua_createtable(L, 0, 2);
    if (c->dimensions == 2) {
      PushVector2(L, {p.point.x, p.point.y});
      lua_setfield(L, -2, "point");
      PushVector2(L, {p.normal.x, p.normal.y});
      lua_setfield(L, -2, "normal");
    } else {
      PushVector3(L, p.point);
      lua_setfield(L, -2, "point");
      PushVector3(L, p.normal);
      lua_setfield(L, -2, "normal");
    }
    // The increment comes before the store, so the first contact lands at key 1 as Lua sequences
    // expect.
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

}  // namespace

void PushEventData(lua_State* L, engine::BaseEventData& data) {
  std::shared_ptr<BaseEventData> shared = data.weak_from_this().lock();
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  if (!shared)  // a record not made shared: scripts get a copy
    shared = pointer ? std::make_shared<PointerEventData>(*pointer) : std::make_shared<BaseEventData>(data);
  if (auto p = std::dynamic_pointer_cast<PointerEventData>(shared))
    script::Push(L, p);
  else
    script::Push(L, shared);
}

void PushCollision(lua_State* L, const std::shared_ptr<engine::Collision>& collision) {
  const script::ClassInfo* cls =
      collision->dimensions == 2 ? script::ClassNamed(L, "Collision2D") : script::ClassOf<Collision>(L);
  // The cast to void keeps shared ownership but drops the static type, so `cls` is what decides
  // the script class.
  script::PushShared(L, std::static_pointer_cast<void>(collision), cls);
}

void RegisterEventRecordBindings(lua_State* L) {
  script::ClassBuilder<BaseEventData>(L, "BaseEventData")
      .Property("used", Fn<&BaseEventData::used>)
      .Method("Use", Fn<&BaseEventData::Use>)
      .Property("currentEventSystem", Fn<&BaseEventData::eventSystem>);
  script::ClassBuilder<PointerEventData, BaseEventData>(L, "PointerEventData")
      .Property("pointerId", Getter<&PointerEventData::pointerId>)
      .Property("position", script::Field<&PointerEventData::position>)
      .Property("pressPosition", script::Field<&PointerEventData::pressPosition>)
      .Property("delta", Getter<&PointerEventData::delta>)
      .Property("clickCount", Getter<&PointerEventData::clickCount>)
      .Property("eligibleForClick", Getter<&PointerEventData::eligibleForClick>)
      .Property("dragging", Getter<&PointerEventData::dragging>)
      .Property("pointerEnter", Getter<&PointerEventData::pointerEnter>)
      .Property("pointerPress", Getter<&PointerEventData::pointerPress>)
      .Property("pointerDrag", Getter<&PointerEventData::pointerDrag>);
  script::ClassBuilder<Collision>(L, "Collision")
      .Property("gameObject", Fn<&Collision::other>)
      .Property("relativeVelocity", Fn<&RelativeVelocity>)
      .Property("contactCount", Fn<&ContactCount>)
      .Property("contacts", Fn<&Contacts>);
  script::ClassBuilder<void, Collision>(L, "Collision2D");
}

}  // namespace components
