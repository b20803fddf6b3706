// The engine's own frame-scheduled work (bundle reads, asset loads, scene loads)
// runs as tasks of a hidden host object "[asset loading]" that survives scene
// loads. It is created on first use and again if it was destroyed.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "engine/core/task.h"

namespace engine {

// Starts `task` under the host; returns its end state (done once it completes, or
// once it is ended because the host was destroyed).
std::shared_ptr<TaskEnd> StartLoadingTask(Task task);

}  // namespace engine
