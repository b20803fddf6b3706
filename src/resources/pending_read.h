// One frame-scheduled bundle read in flight, which later loads of the same key join.
//
// Thread safety: main thread only.
#pragma once

#include "resources/resource_manager.h"

namespace resources {

struct ResourceManager::PendingRead {
  bool done = false;
};

}  // namespace resources
