// Physics contacts between scene objects, as 2D and 3D collision records, sent to
// the components of both objects that take them. Contacts are reported by tests
// and input files (there is no simulation): each report names the phase (a
// contact begins, continues or ends) and the two objects.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/vector.h"

namespace engine {

class GameObject;

enum class ContactPhase { Enter, Stay, Exit };

struct ContactPoint {
  Vector3 point;
  Vector3 normal;
};

// What one object learns of a contact: the other object, their relative velocity
// and the contact points. `dimensions` is 2 for a 2D contact (z is then 0), 3 for 3D.
class Collision {
 public:
  int dimensions = 3;
  ObjectHandle gameObject;  // the other object
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;

  // The other object, or nullptr once it is destroyed.
  GameObject* other() const;
};

// The role of a component that takes contacts of its object.
class ContactReceiver {
 public:
  virtual ~ContactReceiver() = default;
  virtual void OnCollision(ContactPhase phase, const std::shared_ptr<Collision>& collision) = 0;
};

// The facts of a reported contact, as seen from the first object.
struct ContactReport {
  int dimensions = 3;  // 2 or 3
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;
};

namespace physics {

// Sends a contact of `a` and `b` to the active and enabled receivers of both: a's
// record names b, b's names a (with the velocity reversed and the normals flipped).
// A receiver that throws is logged as an error; the others still run. Throws
// std::invalid_argument for a null object or dimensions other than 2 and 3.
void SendContact(GameObject* a, GameObject* b, ContactPhase phase, const ContactReport& report = {});

}  // namespace physics

}  // namespace engine
