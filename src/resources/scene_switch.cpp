// Scene loading through the resource manager, and Clear with its unload policy.
#include "engine/bundles/resources.h"
#include "engine/bundles/scene_loading.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "resources/memory_report.h"
#include "resources/resource_manager.h"
#include "script/number_text.h"
#include "script/script_runtime.h"

namespace resources {
namespace {

// The script world started on the manager's object (GameManager's), or nullptr.
lua_State* ScriptOf(const engine::Component& manager) {
  auto* runtime = manager.gameObject()->GetComponent<script::ScriptRuntime>();
  return runtime && runtime->state() ? runtime->state()->L() : nullptr;
}

// Both scene coroutines report through here, so a missing or throwing callback ends up as an error
// line instead of an exception leaving the coroutine. It catches only types derived from
// std::exception.
void CallScene(const SceneCallback& fn, const std::string& what) {
  if (!fn) {
    engine::LogError(what + ": failed to call back: no function was given");
    return;
  }
  try {
    fn();
  } catch (const std::exception& e) {
    engine::LogError(what + " callback failed: " + e.what());
  }
}

}  // namespace

// Runs the cleanup at once, then starts the load as a task, so func runs later, from OnLoadScene.
void ResourceManager::LoadScene(const std::string& sceneName, SceneCallback func) {
  engine::Resources::UnloadUnusedAssets();
  engine::AssetBundle::UnloadUnusedAssets();
  // Clear walks abLoadedList, so it has to run before the list is emptied below.
  Clear();
  // Every bundle goes, the objects taken out stay; the keys leave the table so
  // that later loads read the files again.
  engine::AssetBundle::UnloadAllAssetBundles(false);
  abLoadedList.clear();
  engine::LogInfo("GC.CollectionCount=" + std::to_string(CollectScriptHeap(ScriptOf(*this))));
  // Lua frees a userdata with a finalizer only in a cycle after the one that ran it, so a second
  // collection can reclaim more than the first.
  engine::LogInfo("(2)GC.CollectionCount=" + std::to_string(CollectScriptHeap(ScriptOf(*this))));
  StartTask(OnLoadScene(sceneName, std::move(func)).Named("OnLoadScene"));
}

// The parameters are taken by value because the coroutine outlives the caller's references. When
// the load cannot start, func is not called.
engine::Task ResourceManager::OnLoadScene(std::string sceneName, SceneCallback func) {
  auto op = engine::SceneLoader::LoadSceneAsync(sceneName, engine::LoadSceneMode::Single);
  if (!op) {
    engine::LogWarning("ResourceManager.LoadScene sceneName=" + sceneName + ": the scene cannot be loaded");
    co_return;
  }
  while (!op->isDone()) {
    engine::LogInfo("LoadSceneAsync progress=" + script::NumberText(op->progress()));
    co_await engine::NextFrame{};
  }
  CallScene(func, "ResourceManager.LoadScene sceneName=" + sceneName);
}

void ResourceManager::LoadSceneAdditive(const std::string& sceneName, SceneCallback callback) {
  StartTask(CoLoadSceneAdditive(sceneName, std::move(callback)).Named("CoLoadSceneAdditive"));
}

// Waits without logging progress. A callback is optional here: an empty one is skipped, whereas
// OnLoadScene passes it on and CallScene logs an error.
engine::Task ResourceManager::CoLoadSceneAdditive(std::string sceneName, SceneCallback callback) {
  auto op = engine::SceneLoader::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive);
  if (!op) {
    engine::LogWarning("ResourceManager.LoadSceneAdditive sceneName=" + sceneName + ": the scene cannot be loaded");
    co_return;
  }
  // op lives in the coroutine frame while the task is suspended, so the raw pointer in the lambda
  // stays valid.
  co_await engine::Until{[o = op.get()] { return o->isDone(); }};
  if (callback) CallScene(callback, "ResourceManager.LoadSceneAdditive sceneName=" + sceneName);
}

void ResourceManager::Clear() {
  engine::LogInfo(MemoryLine(ScriptOf(*this)));
  engine::LogInfo("Clear assetLoadedList.Count=" + std::to_string(assetLoadedList.size()));
  engine::LogInfo("Clear assetRequestQueue.Count=" + std::to_string(windowSize_));
  std::vector<std::string> removed;
  for (auto& [key, h] : abLoadedList) {
    auto name = hash2abname.find(key);
    // A key with no known bundle name cannot be checked for requests, so its bundle stays loaded.
    if (name == hash2abname.end()) continue;
    // A bundle with requests outstanding is kept: a count of 2 skips it, while 0 or no entry goes
    // on to the next test.
    if (auto count = assetRequestDict.find(name->second); count != assetRequestDict.end() && count->second > 0)
      continue;
    if (!IsCacheAB(name->second)) continue;
    removed.push_back(key);
    if (auto* bundle = engine::ResolveAs<engine::AssetBundle>(h)) bundle->Unload(false);
    // The cache is nested by bundle, type and asset name. Handles that no longer resolve are
    // passed over, and the whole bundle entry goes afterwards.
    if (auto cached = assetLoadedList.find(name->second); cached != assetLoadedList.end()) {
      for (auto& [type, byName] : cached->second)
        for (auto& [asset, handle] : byName)
          if (engine::Object* o = engine::Resolve(handle)) engine::AssetBundle::Release(o);
      assetLoadedList.erase(cached);
    }
  }
  // Erasing inside the loop above would invalidate its iterator, so the keys are collected first.
  for (const std::string& key : removed) abLoadedList.erase(key);
}

}  // namespace resources
