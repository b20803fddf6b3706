// One frame-scheduled bundle read in flight, which later loads of the same key join.
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/completion.h"
#include "resources/resource_manager.h"

namespace resources {

struct ResourceManager::PendingRead {
  engine::Completion done;  // fired when the read's entry is set (or its load ended)
};

}  // namespace resources
