// The canvas rebuild: graphics marked dirty during a frame are rebuilt once at its
// end, stage by stage, before the canvas is drawn.
//
// Thread safety: main thread only.
#pragma once

namespace engine {

class Graphic;

class CanvasUpdateRegistry {
 public:
  // Queues a graphic for the next rebuild (once, however often it is queued).
  static void RegisterForRebuild(Graphic* graphic);
  // Rebuilds every queued graphic that is still alive, active and enabled, for the
  // pre-render and late pre-render stages. A stage that throws is logged as an
  // error and the others go on.
  static void PerformUpdate();
};

// Adds the frame-end hook that lays out the canvases over the device's screen
// (layout.h) and then runs the canvas rebuild, each frame.
void InstallCanvasRebuildHook();

}  // namespace engine
