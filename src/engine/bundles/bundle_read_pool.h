// The threads that frame-scheduled bundle reads run on: a few threads, started on
// first use and stopped at exit, take the posted jobs in the order they came.
//
// Thread safety: PostBundleRead may be called from any thread; jobs run on the
// pool's threads and must touch only what they own.
#pragma once

#include <functional>

namespace engine {

// Queues `job` for the next free read thread. Jobs still queued at exit are dropped.
void PostBundleRead(std::function<void()> job);

// Test hook: while held, the read threads start no job (those running go on), so
// a test can keep reads in flight for as long as it needs.
void HoldBundleReads(bool hold);

}  // namespace engine
