// The engine's memory figures as its profiler reports them, in bytes: memory
// allocated, memory reserved from the system, the reserved part not in use, and
// the temporary allocations of loads in flight (the read buffers of
// frame-scheduled bundle reads).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>

namespace engine {

struct MemoryFigures {
  std::int64_t totalAllocated = 0;
  std::int64_t totalReserved = 0;
  std::int64_t totalUnusedReserved = 0;
  std::int64_t tempAllocatorSize = 0;
};

// The figures now. Allocator figures come from the C library's heap statistics
// (zero where the allocator does not report them, as under sanitizers).
MemoryFigures CurrentMemoryFigures();

}  // namespace engine
