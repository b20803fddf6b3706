// What the resource benchmarks share: the device pointed at a data directory, a
// ResourceManager on a fresh "GameManager" object, and the teardown that leaves no scene, bundle or cached asset
// behind.
#pragma once

#include "boot/game_manager.h"
#include "engine/bundles/bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/platform/device.h"
#include "resources/resource_manager.h"

namespace resources_bench {

// An editor-kind device whose data directory and package are both `path`.
inline void UseDataDir(const std::string& path) {
  engine::DeviceFacts& d = engine::Device();
  d.platform = engine::PlatformKind::Editor;
  d.persistentDataPath = path;
  d.streamingAssetsPath = path;
  boot::GameManager::externalStorage = path;
}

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
