/*
 * Keeps the scene graph, in which the scene's root list or a parent's child list owns each object,
 * so removing an entry frees its whole subtree. Activation first refreshes the cached hierarchy
 * flags and then runs the hooks, while destruction runs its hooks over the subtree before freeing
 * anything. The live_ flag pairs OnEnable with OnDisable across adding, activating and destroying.
 */
#include "engine/core/game_object.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/scene.h"

namespace engine {

GameObject* GameObject::Create(std::string name, GameObject* parent) {
  std::unique_ptr<GameObject> go(new GameObject(std::move(name)));
  GameObject* raw = go.get();
  raw->parent_ = parent;
  raw->activeInHierarchy_ = !parent || parent->activeInHierarchy_;
  if (parent)
    parent->children_.push_back(std::move(go));
  else
    Scene::Roots().push_back(std::move(go));
  return raw;
}

// Children go first, so their destructors run while this object's components still exist.
GameObject::~GameObject() {
  children_.clear();
  components_.clear();
}

std::vector<std::unique_ptr<GameObject>>& GameObject::Siblings() const {
  return parent_ ? parent_->children_ : Scene::Roots();
}

GameObject* GameObject::Find(std::string_view path) {
  std::string_view first = path.substr(0, path.find('/'));
  for (const auto& root : Scene::Roots()) {
    if (root->destroying_ || !root->active_ || root->name() != first) continue;
    if (first.size() == path.size()) return root.get();
    // For "Canvas/Installer" the first part has 6 characters, so the search goes on from position
    // 7 with "Installer". FindChild ignores activity, hence the check on its result; on a miss the
    // next root of the same name is tried.
    GameObject* found = root->FindChild(path.substr(first.size() + 1));
    if (found && found->activeInHierarchy()) return found;
  }
  return nullptr;
}

// Takes the first child with a matching name at each level and does not go back to try a later one
// of that name. An empty path gives this object itself.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& child : at->children_)
      if (!child->destroying_ && child->name() == part) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(at);
}

std::string GameObject::Path() const { return parent_ ? parent_->Path() + "/" + name() : name(); }

Component* GameObject::AddComponent(std::unique_ptr<Component> component, std::uint8_t frameHooks) {
  if (destroying_) throw std::logic_error("failed to add component to '" + name() + "': it is being destroyed");
  Component* c = component.get();
  c->gameObject_ = this;
  c->frameHooks_ = frameHooks;
  components_.push_back(std::move(component));
  Scene::Register(c);
  if (activeInHierarchy()) {
    c->awoken_ = true;
    c->Awake();
    // Awake may have disabled the component, or toggled it so that OnEnable already ran; both are
    // tested again here.
    if (c->isActiveAndEnabled() && !c->live_) {
      c->live_ = true;
      Scene::MarkStartsDue();
      c->OnEnable();
    }
  }
  return c;
}

void GameObject::ActivationChanged(bool nowActive) {
  // Indexing with a fresh size lets a hook add components, which may reallocate the list; the
  // component pointer itself stays valid.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (nowActive && c->isActiveAndEnabled() && !c->live_) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
      }
      c->live_ = true;
      Scene::MarkStartsDue();
      c->OnEnable();
    } else if (!nowActive && c->live_) {
      c->live_ = false;
      c->OnDisable();
    }
  }
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->active_) children_[i]->ActivationChanged(nowActive);
}

void GameObject::MarkActiveInHierarchy(bool active) {
  activeInHierarchy_ = active;
  for (const auto& child : children_)
    if (child->active_) child->MarkActiveInHierarchy(active);
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  bool before = activeInHierarchy_;
  active_ = active;
  bool after = active && (!parent_ || parent_->activeInHierarchy_);
  // Activating an object under an inactive parent changes only its own flag; hooks wait until the
  // parent becomes active.
  if (before == after) return;
  MarkActiveInHierarchy(after);  // the whole subtree first, so every hook sees the new state
  ActivationChanged(after);
}

int GameObject::GetSiblingIndex() const {
  const auto& s = Siblings();
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i].get() == this) return static_cast<int>(i);
  return -1;
}

void GameObject::SetAsLastSibling() {
  auto& s = Siblings();
  auto it = std::find_if(s.begin(), s.end(), [this](const auto& p) { return p.get() == this; });
  if (it != s.end()) std::rotate(it, it + 1, s.end());
}

void GameObject::SetSiblingIndex(int index) {
  auto& s = Siblings();
  auto it = std::find_if(s.begin(), s.end(), [this](const auto& p) { return p.get() == this; });
  if (it == s.end()) return;
  // Out-of-range places are clamped, then one rotation shifts the siblings between. In [A, B, C,
  // D], moving D to 1 gives [A, D, B, C], and moving A to 2 gives [B, C, A, D].
  const auto to = s.begin() + std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(s.size()) - 1);
  if (to < it)
    std::rotate(to, it, it + 1);
  else
    std::rotate(it, it + 1, to + 1);
}

void GameObject::RunDestroyHooks() {
  if (destroying_) return;
  for (auto& c : components_) {
    if (c->live_) {
      c->live_ = false;
      c->OnDisable();
    }
  }
  // Set after the OnDisable calls and before OnDestroy, so from here on AddComponent throws and a
  // nested call returns at once.
  destroying_ = true;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    // Skips a component whose OnDestroy was already begun by DestroyImmediate.
    if (c->destroying_) continue;
    c->destroying_ = true;
    c->OnDestroy();
  }
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->RunDestroyHooks();
}

void GameObject::Destroy(Object* object) {
  if (object) Scene::QueueDestroy(object);
}

void GameObject::DestroyImmediate(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    go->RunDestroyHooks();
    // Searched from the end: a scene torn down destroys its last object first, so
    // that teardown stays linear in the number of objects.
    auto& s = go->Siblings();
    auto it = std::find_if(s.rbegin(), s.rend(), [go](const auto& p) { return p.get() == go; });
    if (it != s.rend()) {
      // Ownership moves out first, so the object is freed at the end of this block, when the list
      // no longer holds an entry for it.
      std::unique_ptr<GameObject> doomed = std::move(*it);
      s.erase(std::next(it).base());
    }
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    GameObject* owner = c->gameObject();
    // The hooks are skipped if they have already run, but the component is still removed and freed
    // below.
    if (!c->destroying_) {
      if (c->live_) {
        c->live_ = false;
        c->OnDisable();
      }
      c->destroying_ = true;
      c->OnDestroy();
    }
    auto& list = owner->components_;
    auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
    if (it != list.end()) {
      std::unique_ptr<Component> doomed = std::move(*it);
      list.erase(it);
    }
  }
}

}  // namespace engine
