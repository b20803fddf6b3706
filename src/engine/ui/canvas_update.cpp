/*
 * Gathers the handles of changed graphics in one shared queue and works through it at the end of
 * the frame. The layout runs before the rebuild, so a graphic queued during layout is still
 * rebuilt in the same frame.
 */
#include "engine/ui/canvas_update.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/platform/device.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"

namespace engine {
namespace {

std::vector<ObjectHandle>& Queue() {
  static std::vector<ObjectHandle> queue;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { queue.clear(); });
  return queue;
}

}  // namespace

void CanvasUpdateRegistry::RegisterForRebuild(Graphic* graphic) {
  auto& q = Queue();
  std::erase_if(q, [](ObjectHandle h) { return Resolve(h) == nullptr; });
  if (std::find(q.begin(), q.end(), graphic->handle()) == q.end()) q.push_back(graphic->handle());
}

void CanvasUpdateRegistry::PerformUpdate() {
  // The queue is taken whole, so a graphic marked dirty by a rebuild waits for the next update
  // instead of growing the batch being looped over.
  std::vector<ObjectHandle> batch = std::move(Queue());
  Queue().clear();
  for (CanvasUpdate stage : {CanvasUpdate::PreRender, CanvasUpdate::LatePreRender}) {
    for (ObjectHandle h : batch) {
      // Looked up anew in each stage, as an earlier rebuild may have destroyed it.
      auto* g = ResolveAs<Graphic>(h);
      if (!g || !g->isActiveAndEnabled()) continue;
      try {
        g->Rebuild(stage);
      } catch (const std::exception& e) {
        LogError("failed to rebuild '" + g->gameObject()->Path() + "': " + e.what());
      }
    }
  }
}

void InstallCanvasRebuildHook() {
  Application::AddHook(FramePhase::End, [] {
    LayoutCanvases(ScreenSize());
    CanvasUpdateRegistry::PerformUpdate();
  });
}

}  // namespace engine
