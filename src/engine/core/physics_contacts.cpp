/*
 * Turns one contact report into two mirrored records and delivers them, first to all receivers of
 * the first object, then to those of the second. Callbacks may destroy objects or components, so
 * delivery works from handles and resolves them again before use.
 */
#include "engine/core/physics_contacts.h"

#include <exception>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {
namespace {

const char* PhaseName(ContactPhase phase) {
  switch (phase) {
    case ContactPhase::Enter: return "collision enter";
    case ContactPhase::Stay: return "collision stay";
    case ContactPhase::Exit: return "collision exit";
  }
  return "collision";
}

void Deliver(ObjectHandle target, ContactPhase phase, const std::shared_ptr<Collision>& record) {
  auto* go = ResolveAs<GameObject>(target);
  if (!go) return;
  // Handles are gathered before any call, because a callback that adds or removes components would
  // disturb the loop over them. A component added meanwhile does not get this contact.
  std::vector<ObjectHandle> receivers;
  for (const auto& c : go->components())
    if (dynamic_cast<ContactReceiver*>(c.get())) receivers.push_back(c->handle());
  for (ObjectHandle h : receivers) {
    auto* c = ResolveAs<Component>(h);
    // Tested just before each call, so a receiver that an earlier one destroyed or disabled is
    // skipped.
    if (!c || !c->isActiveAndEnabled()) continue;
    try {
      dynamic_cast<ContactReceiver*>(c)->OnCollision(phase, record);
    } catch (const std::exception& e) {
      // Looked up again, since the receiver may have destroyed the object before it threw.
      auto* owner = ResolveAs<GameObject>(target);
      LogError(std::string("failed to handle ") + PhaseName(phase) + " on '" + (owner ? owner->Path() : "(destroyed)") +
               "': " + e.what());
    }
  }
}

}  // namespace

GameObject* Collision::other() const { return ResolveAs<GameObject>(gameObject); }

namespace physics {

void SendContact(GameObject* a, GameObject* b, ContactPhase phase, const ContactReport& report) {
  if (!a || !b) throw std::invalid_argument("failed to send a contact: both objects are needed");
  if (report.dimensions != 2 && report.dimensions != 3)
    throw std::invalid_argument("failed to send a contact of '" + a->Path() + "': dimensions must be 2 or 3, not " +
                                std::to_string(report.dimensions));
  auto forA = std::make_shared<Collision>();
  forA->dimensions = report.dimensions;
  forA->gameObject = b->handle();
  forA->relativeVelocity = report.relativeVelocity;
  forA->contacts = report.contacts;
  if (report.dimensions == 2) {
    // Flattened before the record is copied for b, so both sides have z = 0.
    forA->relativeVelocity.z = 0;
    for (ContactPoint& p : forA->contacts) p.point.z = p.normal.z = 0;
  }
  auto forB = std::make_shared<Collision>(*forA);
  forB->gameObject = a->handle();
  // If a's record says (3, 0, 0), b's says (-3, 0, 0).
  forB->relativeVelocity = {-forA->relativeVelocity.x, -forA->relativeVelocity.y, -forA->relativeVelocity.z};
  for (ContactPoint& p : forB->contacts) p.normal = {-p.normal.x, -p.normal.y, -p.normal.z};
  // Both handles are taken before the first delivery, as a's receivers may destroy b and leave its
  // pointer dangling; Deliver then finds no object and returns.
  ObjectHandle ha = a->handle(), hb = b->handle();
  Deliver(ha, phase, forA);
  Deliver(hb, phase, forB);
}

}  // namespace physics

}  // namespace engine
