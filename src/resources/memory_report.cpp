/*
 * Measures a script state's heap through lua_gc and joins it with the engine's memory figures in
 * one log line; a null state counts as zero bytes.
 */
#include "resources/memory_report.h"

#include <fmt/format.h>

#include "engine/bundles/asset_memory.h"
#include "util/helper_manager.h"

namespace resources {

std::int64_t ScriptHeapBytes(lua_State* L) {
  if (!L) return 0;
  // The first count is whole KiB and the second the remaining bytes: 3 and 100 give 3 * 1024 + 100
  // = 3172. Widening before the multiplication keeps large heaps from overflowing int.
  return static_cast<std::int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
}

std::int64_t CollectScriptHeap(lua_State* L) {
  if (L) lua_gc(L, LUA_GCCOLLECT, 0);
  return ScriptHeapBytes(L);
}

std::string MemoryLine(lua_State* L) {
  using util::HelperManager;
  std::int64_t heap = ScriptHeapBytes(L);
  engine::MemoryFigures f = engine::CurrentMemoryFigures();
  return fmt::format("MUS={0} MHS={1} TAM={2} TRM={3} TURM={4} TAS={5}", HelperManager::Byte2MB(heap),
                     HelperManager::Byte2MB(heap), HelperManager::Byte2MB(f.totalAllocated),
                     HelperManager::Byte2MB(f.totalReserved), HelperManager::Byte2MB(f.totalUnusedReserved),
                     HelperManager::Byte2MB(f.tempAllocatorSize));
}

}  // namespace resources
