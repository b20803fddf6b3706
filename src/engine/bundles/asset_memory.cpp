/*
 * Fills the figures from the heap statistics and the bundle reads in flight.
 */
#include "engine/bundles/asset_memory.h"

#include <malloc.h>

#include "engine/bundles/bundle.h"

namespace engine {

MemoryFigures CurrentMemoryFigures() {
  struct mallinfo2 info = mallinfo2();
  MemoryFigures f;
  // Blocks mapped directly (hblkhd) are outside the heap counts, so both totals add them.
  f.totalAllocated = static_cast<std::int64_t>(info.uordblks + info.hblkhd);
  f.totalReserved = static_cast<std::int64_t>(info.arena + info.hblkhd);
  f.totalUnusedReserved = static_cast<std::int64_t>(info.fordblks);
  f.tempAllocatorSize = static_cast<std::int64_t>(AssetBundle::BytesInFlight());
  return f;
}

}  // namespace engine
