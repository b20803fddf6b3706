// The scene: its root objects and the list of live components the frame loop walks.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

class Scene {
 public:
  // The root objects in sibling order.
  static std::vector<std::unique_ptr<GameObject>>& Roots();

  // Destroys every root object that is not marked to survive scene loads.
  static void UnloadCurrent();

  // Destroys every object, surviving ones included (the end of the run).
  static void DestroyAll();

  // Calls fn for every live component in the order they were added. Components
  // added during the walk are visited in the next walk.
  static void ForEachComponent(const std::function<void(Component&)>& fn);
  // As ForEachComponent, skipping the components whose type has no `hook` of its
  // own (Component::FrameHooksOf), without touching them.
  static void ForEachWithHook(FrameHook hook, const std::function<void(Component&)>& fn);

  // True, once, after a component became active and enabled: only then can a
  // component be waiting for its Start, so the frame loop walks for starts only then.
  static bool TakeStartsDue();

  // Destroys the objects whose Destroy was asked this frame.
  static void ProcessPendingDestroys();

 private:
  friend class GameObject;
  friend class Component;
  static void Register(Component* c);
  static void Unregister(Component* c);
  static void Compact();
  static void MarkStartsDue();
  static void Walk(std::uint8_t skip, const std::function<void(Component&)>& fn);
  static void QueueDestroy(Object* o);
};

}  // namespace engine
