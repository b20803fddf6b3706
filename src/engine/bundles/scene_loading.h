// Scene loading: scenes that bundles hold, by name, loaded as frame-scheduled
// operations that either replace the open scene or add to it.
//
// Reading a bundle registers its scenes (a later bundle's scene of the same name
// replaces an earlier one). A registered scene stays loadable after its bundle is
// unloaded with its objects kept, and is forgotten when the bundle is unloaded
// with its objects. A scene's stored form is {"roots": [node, ...]} with nodes as
// prefab.h describes them.
//
// A load reports progress 0 on the frame it starts and 0.9 on the next, at whose
// end it takes effect and is done: a replacing load first destroys every root
// object not marked to survive scene loads, then either kind builds the scene's
// root objects.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace engine {

enum class LoadSceneMode { Single, Additive };

struct PrefabNode;

class AsyncOperation {
 public:
  // True once the load took effect, or once it was ended unfinished because the
  // engine's loading host was destroyed.
  bool isDone() const { return done_ || (end_ && end_->done); }
  // 0 on the frame the load started, 0.9 from the next frame on, 1 once done.
  float progress() const;

 private:
  friend class SceneLoader;
  bool done_ = false;
  std::uint64_t startFrame_ = 0;
  std::shared_ptr<TaskEnd> end_;
};

class SceneLoader {
 public:
  // Registers the stored scene `name` as held by `bundle`.
  static void RegisterScene(const std::string& name, std::string payload, ObjectHandle bundle);
  // Forgets the scenes registered by `bundle`.
  static void ForgetScenesOf(ObjectHandle bundle);
  static bool HasScene(const std::string& name);

  // Starts loading the scene `name`. Returns nullptr when the load cannot start:
  // no such scene is registered, or its stored form is broken (logged as an error).
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name, LoadSceneMode mode);

  // The scenes open now, in load order (a replacing load leaves only itself).
  static const std::vector<std::string>& OpenScenes();

 private:
  static Task Run(std::string name, std::vector<PrefabNode> roots, LoadSceneMode mode,
                  std::shared_ptr<AsyncOperation> op);
};

}  // namespace engine
