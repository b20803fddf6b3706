// Components: behaviour attached to a scene object, with the lifecycle hooks that
// the frame loop calls and the frame-scheduled tasks that die with them.
//
// Hook order for one component: Awake and OnEnable when it is added to an active
// object (or when the object is first activated), Start before its first Update,
// then FixedUpdate, Update and LateUpdate each frame while it is active and enabled;
// OnDisable when it stops being active and enabled, OnDestroy when it is destroyed;
// OnApplicationQuit on quit, before the destroy hooks.
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace engine {

class GameObject;

// The hooks that the frame loop calls on every component each frame.
enum class FrameHook : std::uint8_t { FixedUpdate = 1, Update = 2, LateUpdate = 4 };
inline constexpr std::uint8_t kEveryFrameHook = 7;

class Component : public Object {
 public:
  ~Component() override;

  // Components come from the block pool: the components of a scene lie side by side,
  // and the frame loop's passes over them read memory in order.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t alignment);
  static void operator delete(void* component, std::size_t size) noexcept;
  static void operator delete(void* component, std::size_t size, std::align_val_t alignment) noexcept;

  // The scene object this component is attached to; never null while alive.
  GameObject* gameObject() const { return gameObject_; }

  bool enabled() const { return enabled_; }
  // Enables or disables the component, calling OnEnable/OnDisable when the
  // "active and enabled" state changes.
  void set_enabled(bool enabled);
  // True when enabled and its scene object is active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Starts a task owned by this component (ended when the component is destroyed).
  std::shared_ptr<TaskEnd> StartTask(Task task);

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions of the three per-frame hooks do nothing. Whether a component
  // has a hook at all is a property of its type (FrameHooksOf), so an override
  // that calls the base body still runs every frame.
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}

  const char* TypeName() const override { return "Component"; }

  // The per-frame hooks that T or a base between it and Component overrides, as
  // FrameHook bits: the frame loop calls only those on a T.
  template <class T>
  static constexpr std::uint8_t FrameHooksOf() {
    using Base = void (Component::*)();
    return (std::is_same_v<decltype(&T::FixedUpdate), Base> ? 0 : std::uint8_t(FrameHook::FixedUpdate)) |
           (std::is_same_v<decltype(&T::Update), Base> ? 0 : std::uint8_t(FrameHook::Update)) |
           (std::is_same_v<decltype(&T::LateUpdate), Base> ? 0 : std::uint8_t(FrameHook::LateUpdate));
  }

 private:
  friend class GameObject;
  friend class Scene;
  friend struct ComponentAccess;
  friend struct TaskOwnership;
  // The flags come first: the frame loop reads them on every pass.
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable was called and OnDisable not since
  bool destroying_ = false;
  std::uint8_t frameHooks_ = kEveryFrameHook;  // set when it is added, from its type
  std::size_t sceneSlot_ = 0;                  // its place in the scene's list of components
  OwnedTasks ownedTasks_;
};

}  // namespace engine
