/*
 * Keeps the stored text of scenes by name and turns it into scene objects over two frames.
 * LoadSceneAsync parses the text at once and starts a task that waits, optionally clears the
 * current scene, builds the roots and marks the operation done. The registered scenes and the list
 * of open ones share one state object, emptied on a run reset.
 */
#include "engine/bundles/scene_loading.h"

#include <map>

#include "engine/bundles/asset_loading_host.h"
#include "engine/bundles/prefab.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace engine {
namespace {

struct StoredScene {
  std::string payload;
  ObjectHandle bundle;
};

struct SceneState {
  std::map<std::string, StoredScene> scenes;
  std::vector<std::string> open;
};

SceneState& State() {
  static SceneState* s = new SceneState;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { *s = SceneState{}; });
  return *s;
}

}  // namespace

float AsyncOperation::progress() const {
  if (isDone()) return 1;
  return Clock().frameCount > startFrame_ ? 0.9f : 0;
}

// The parameters are taken by value because the task outlives the call that starts it; references
// would dangle at the first resume.
Task SceneLoader::Run(std::string name, std::vector<PrefabNode> roots, LoadSceneMode mode,
                      std::shared_ptr<AsyncOperation> op) {
  co_await NextFrame{};
  co_await EndOfFrame{};
  if (mode == LoadSceneMode::Single) {
    // Must come before the build, or the new root objects would be unloaded with the old ones.
    Scene::UnloadCurrent();
    State().open.clear();
  }
  for (const PrefabNode& root : roots) BuildPrefabNode(root, nullptr);
  State().open.push_back(name);
  // Set last, so a finished operation means that the objects exist and the scene is listed as
  // open.
  op->done_ = true;
}

void SceneLoader::RegisterScene(const std::string& name, std::string payload, ObjectHandle bundle) {
  State().scenes[name] = {std::move(payload), bundle};
}

void SceneLoader::ForgetScenesOf(ObjectHandle bundle) {
  // A scene that a later bundle registered again carries that bundle's handle, so forgetting the
  // earlier bundle leaves it in place.
  std::erase_if(State().scenes, [&](const auto& entry) { return entry.second.bundle == bundle; });
}

bool SceneLoader::HasScene(const std::string& name) { return State().scenes.count(name) != 0; }

std::shared_ptr<AsyncOperation> SceneLoader::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  auto it = State().scenes.find(name);
  if (it == State().scenes.end()) return nullptr;
  std::vector<PrefabNode> roots;
  try {
    // Parsing up front finds a broken scene while the current one is still intact. The task then
    // owns its nodes, so forgetting the scene during the load does not disturb it.
    roots = ParsePrefabRoots(it->second.payload, name);
  } catch (const std::exception& e) {
    LogError(std::string("failed to load scene '") + name + "': " + e.what());
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->startFrame_ = Clock().frameCount;
  op->end_ = StartLoadingTask(Run(name, std::move(roots), mode, op).Named("LoadSceneAsync " + name));
  return op;
}

const std::vector<std::string>& SceneLoader::OpenScenes() { return State().open; }

}  // namespace engine
