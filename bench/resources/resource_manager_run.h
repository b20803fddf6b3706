// What the resource benchmarks share: a ResourceManager on a fresh "GameManager"
// object, and the teardown that leaves no scene, bundle or cached asset behind.
#pragma once

#include "engine/assets/bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "resources/resource_manager.h"

namespace resources_bench {

// A resource manager on an object of its own, initialised; the scene owns it.
inline resources::ResourceManager* NewManager() {
  engine::GameObject* go = engine::GameObject::Create("GameManager");
  auto* rm = go->AddComponent<resources::ResourceManager>();
  rm->Init();
  return rm;
}

// Destroys the scene and unloads every bundle and cached asset.
inline void TearDown() {
  engine::Scene::DestroyAll();
  engine::AssetBundle::UnloadAllAssetBundles(true);
  engine::AssetBundle::UnloadUnusedAssets();
  resources::ResourceManager::assetLoadedList.clear();
}

}  // namespace resources_bench
