#include "engine/core/scene.h"

#include <utility>

namespace engine {
namespace {

// One registered component, with the per-frame hooks its type does not have.
struct Slot {
  Component* component = nullptr;
  std::uint8_t skips = 0;  // FrameHook bits
};

// Components in registration order. A component that goes is nulled at once (it
// knows its slot); the list is compacted after a walk, or once half of it is holes.
struct SceneState {
  std::vector<std::unique_ptr<GameObject>> roots;
  std::vector<Slot> components;
  std::size_t holes = 0;
  bool startsDue = false;
  int walking = 0;
  std::vector<ObjectHandle> pendingDestroy;
};

constexpr std::size_t kFetchAhead = 32;

SceneState& State() {
  static SceneState* s = new SceneState;
  return *s;
}

// The slot of a registered component, or nullptr.
Slot* SlotOf(const Component& c, std::size_t slot) {
  auto& list = State().components;
  return slot < list.size() && list[slot].component == &c ? &list[slot] : nullptr;
}

}  // namespace

std::vector<std::unique_ptr<GameObject>>& Scene::Roots() { return State().roots; }

void Scene::Register(Component* c) {
  auto& list = State().components;
  c->sceneSlot_ = list.size();
  list.push_back({c, static_cast<std::uint8_t>(kEveryFrameHook & ~c->frameHooks_)});
}

void Scene::Unregister(Component* c) {
  SceneState& s = State();
  Slot* slot = SlotOf(*c, c->sceneSlot_);
  if (!slot) return;
  *slot = {};
  ++s.holes;
  if (s.holes * 2 > s.components.size()) Compact();
}

void Scene::Compact() {
  SceneState& s = State();
  if (s.walking || s.holes == 0) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.components.size(); ++i) {
    if (!s.components[i].component) continue;
    if (i != kept) {
      s.components[kept] = s.components[i];
      s.components[kept].component->sceneSlot_ = kept;
    }
    ++kept;
  }
  s.components.resize(kept);
  s.holes = 0;
}

void Scene::ForEachComponent(const std::function<void(Component&)>& fn) { Walk(0, fn); }

void Scene::ForEachWithHook(FrameHook hook, const std::function<void(Component&)>& fn) {
  Walk(static_cast<std::uint8_t>(hook), fn);
}

void Scene::Walk(std::uint8_t skip, const std::function<void(Component&)>& fn) {
  SceneState& s = State();
  ++s.walking;
  std::size_t n = s.components.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Components lie apart in memory: fetching a few ahead keeps large scenes from
    // waiting on memory at every one.
    if (i + kFetchAhead < n && !(s.components[i + kFetchAhead].skips & skip)) {
      const char* ahead = reinterpret_cast<const char*>(s.components[i + kFetchAhead].component);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    const Slot& slot = s.components[i];
    if (slot.component && !(slot.skips & skip)) fn(*slot.component);
  }
  --s.walking;
  Compact();
}

void Scene::MarkStartsDue() { State().startsDue = true; }

bool Scene::TakeStartsDue() { return std::exchange(State().startsDue, false); }

void Scene::QueueDestroy(Object* o) { State().pendingDestroy.push_back(o->handle()); }

void Scene::ProcessPendingDestroys() {
  SceneState& s = State();
  while (!s.pendingDestroy.empty()) {
    auto batch = std::move(s.pendingDestroy);
    s.pendingDestroy.clear();
    for (ObjectHandle h : batch)
      if (Object* o = Resolve(h)) GameObject::DestroyImmediate(o);
  }
}

void Scene::UnloadCurrent() {
  std::vector<GameObject*> doomed;
  for (const auto& r : Roots())
    if (!r->survivesSceneLoad()) doomed.push_back(r.get());
  for (GameObject* go : doomed) GameObject::DestroyImmediate(go);
}

void Scene::DestroyAll() {
  while (!Roots().empty()) GameObject::DestroyImmediate(Roots().back().get());
}

}  // namespace engine
