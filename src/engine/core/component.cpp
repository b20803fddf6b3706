/*
 * Ties a component's storage, enabled state and tasks to the scene. Memory comes from the block
 * pool, and each delete passes the same alignment as its matching new. Changes of the enabled flag
 * become lifecycle calls only when live_ has to change.
 */
#include "engine/core/component.h"

#include "engine/core/block_pool.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

Component::~Component() {
  // Tasks owned by the component end before it leaves the scene's list.
  tasks::KillOwnedBy(this);
  Scene::Unregister(this);
}

void* Component::operator new(std::size_t size) { return block_pool::Allocate(size, alignof(std::max_align_t)); }

void* Component::operator new(std::size_t size, std::align_val_t alignment) {
  return block_pool::Allocate(size, static_cast<std::size_t>(alignment));
}

void Component::operator delete(void* component, std::size_t size) noexcept {
  block_pool::Free(component, size, alignof(std::max_align_t));
}

void Component::operator delete(void* component, std::size_t size, std::align_val_t alignment) noexcept {
  block_pool::Free(component, size, static_cast<std::size_t>(alignment));
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroying_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  bool shouldLive = isActiveAndEnabled();
  if (shouldLive && !live_) {
    // Awake is still due if the object was activated while this component was disabled, since
    // ActivationChanged passes over it.
    if (!awoken_) {
      awoken_ = true;
      Awake();
    }
    live_ = true;
    Scene::MarkStartsDue();
    OnEnable();
  } else if (!shouldLive && live_) {
    live_ = false;
    OnDisable();
  }
}

std::shared_ptr<TaskEnd> Component::StartTask(Task task) { return task.Start(this); }

}  // namespace engine
