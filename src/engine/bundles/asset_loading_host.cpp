/*
 * Runs loading tasks on one hidden component, found again through a stored handle at each start
 * and remade when that handle no longer gives a usable host.
 */
#include "engine/bundles/asset_loading_host.h"

#include "engine/core/game_object.h"
#include "engine/core/run_state.h"

namespace engine {
namespace {

class LoadingHost : public Component {
 public:
  const char* TypeName() const override { return "AssetLoadingHost"; }
};

ObjectHandle& HostHandle() {
  static ObjectHandle handle;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { handle = {}; });
  return handle;
}

LoadingHost* Host() {
  // A host already being destroyed can still resolve, but would end new tasks with it.
  if (auto* host = ResolveAs<LoadingHost>(HostHandle()); host && !host->gameObject()->destroying()) return host;
  GameObject* go = GameObject::Create("[asset loading]");
  go->DontDestroyOnLoad();
  auto* host = go->AddComponent<LoadingHost>();
  HostHandle() = host->handle();
  return host;
}

}  // namespace

std::shared_ptr<TaskEnd> StartLoadingTask(Task task) { return task.Start(Host()); }

}  // namespace engine
