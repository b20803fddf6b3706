// Scene objects: a named node of the scene graph with components and children.
//
// Root objects belong to the scene (see scene.h); children to their parent. Paths
// name objects from a root down ("Canvas/Installer"). Destroy is deferred to the
// end of the frame; DestroyImmediate runs the destroy hooks and frees at once.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class GameObject : public Object {
 public:
  // Creates an active object under `parent`, or a root of the scene when null.
  // The returned object is owned by its parent or the scene.
  static GameObject* Create(std::string name, GameObject* parent = nullptr);

  // Finds an active object by path from a root ("Canvas/Installer"); nullptr if none.
  static GameObject* Find(std::string_view path);

  // Destroys a scene object or a component at the end of this frame.
  static void Destroy(Object* object);
  // Destroys a scene object or a component now, running its destroy hooks.
  static void DestroyImmediate(Object* object);

  ~GameObject() override;

  // Attaches a component and runs its Awake/OnEnable when the object is active.
  // Returns the component, owned by this object. The frame loop calls the
  // per-frame hooks named in `frameHooks` (FrameHook bits; every one when the
  // component's type is not known here).
  Component* AddComponent(std::unique_ptr<Component> component, std::uint8_t frameHooks = kEveryFrameHook);
  // Creates a T from args and attaches it; the frame loop calls the per-frame hooks T has.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(
        AddComponent(std::make_unique<T>(std::forward<Args>(args)...), Component::FrameHooksOf<T>()));
  }

  // The first component of type T, or nullptr.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  // Finds a descendant by relative path ("progress/Image"), active or not; nullptr if none.
  GameObject* FindChild(std::string_view path) const;
  // The path from the root, names joined by "/".
  std::string Path() const;

  bool activeSelf() const { return active_; }
  // True when this object and every parent are active (kept up to date by SetActive).
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activates or deactivates the object, running OnEnable/OnDisable below it.
  void SetActive(bool active);

  // The place among its siblings (or among the roots).
  int GetSiblingIndex() const;
  // Moves the object to the last place among its siblings.
  void SetAsLastSibling();
  // Moves the object to the first place among its siblings.
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  // Moves the object to that place among its siblings, counted from 0; a place
  // beyond either end is that end.
  void SetSiblingIndex(int index);

  // Marks this root object to survive scene loads.
  void DontDestroyOnLoad() { survivesSceneLoad_ = true; }
  bool survivesSceneLoad() const { return survivesSceneLoad_; }

  bool destroying() const { return destroying_; }

  const char* TypeName() const override { return "GameObject"; }

 private:
  friend class Scene;
  explicit GameObject(std::string name) { set_name(std::move(name)); }
  void ActivationChanged(bool nowActive);
  void MarkActiveInHierarchy(bool active);
  void RunDestroyHooks();
  std::vector<std::unique_ptr<GameObject>>& Siblings() const;

  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::unique_ptr<GameObject>> children_;
  bool active_ = true;
  bool activeInHierarchy_ = true;
  bool survivesSceneLoad_ = false;
  bool destroying_ = false;
};

}  // namespace engine
