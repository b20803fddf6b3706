/*
 * Keeps a table of slots that maps handles to live objects. Construction claims a slot, reusing
 * the most recently freed one first, and destruction empties it and raises its generation. Resolve
 * compares generations to reject stale handles.
 */
#include "engine/core/object.h"

#include <vector>

namespace engine {
namespace {

struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
};

struct Registry {
  std::vector<Slot> slots{Slot{}};  // index 0 is never handed out
  std::vector<std::uint32_t> freeList;
};

Registry& Objects() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

Object::Object() {
  Registry& r = Objects();
  std::uint32_t index;
  if (!r.freeList.empty()) {
    index = r.freeList.back();
    r.freeList.pop_back();
  } else {
    index = static_cast<std::uint32_t>(r.slots.size());
    r.slots.push_back({});
  }
  r.slots[index].object = this;
  handle_ = {index, r.slots[index].generation};
}

Object::~Object() {
  Registry& r = Objects();
  Slot& slot = r.slots[handle_.index];
  slot.object = nullptr;
  // If slot 5 is freed at generation 1, its next object gets {5, 2}, and an old {5, 1} resolves to
  // nullptr.
  ++slot.generation;
  r.freeList.push_back(handle_.index);
}

Object* Resolve(ObjectHandle handle) {
  Registry& r = Objects();
  // A default handle has index 0 and ends here.
  if (handle.index == 0 || handle.index >= r.slots.size()) return nullptr;
  const Slot& slot = r.slots[handle.index];
  return slot.generation == handle.generation ? slot.object : nullptr;
}

}  // namespace engine
