#include "engine/core/scene.h"

#include <algorithm>

namespace engine {
namespace {

struct SceneState {
  std::vector<std::unique_ptr<GameObject>> roots;
  std::vector<Component*> components;  // registration order; null once gone
  int walking = 0;
  std::vector<ObjectHandle> pendingDestroy;
};

SceneState& State() {
  static SceneState* s = new SceneState;
  return *s;
}

}  // namespace

std::vector<std::unique_ptr<GameObject>>& Scene::Roots() { return State().roots; }

void Scene::Register(Component* c) { State().components.push_back(c); }

void Scene::Unregister(Component* c) {
  auto& list = State().components;
  auto it = std::find(list.begin(), list.end(), c);
  if (it == list.end()) return;
  if (State().walking)
    *it = nullptr;
  else
    list.erase(it);
}

void Scene::ForEachComponent(const std::function<void(Component&)>& fn) {
  SceneState& s = State();
  ++s.walking;
  std::size_t n = s.components.size();
  for (std::size_t i = 0; i < n; ++i)
    if (Component* c = s.components[i]) fn(*c);
  if (--s.walking == 0) std::erase(s.components, nullptr);
}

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
