/*
 * Combines two sources, the main script state's heap and the engine's memory figures, into one log
 * line. The script side goes through ScriptHeapBytes, so a missing script state shows as 0 bytes
 * and not as an error.
 */
#include "resources/memory_report.h"

#include <fmt/format.h>

#include "engine/assets/asset_memory.h"
#include "script/state.h"
#include "util/helper_manager.h"

namespace resources {

std::int64_t ScriptHeapBytes() {
  script::ScriptState* state = script::ScriptState::Main();
  if (!state) return 0;
  lua_State* L = state->L();
  // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the rest below 1024: 3 and 512 make 3584
  // bytes. The cast comes before the multiplication so that a large heap cannot overflow an int.
  return static_cast<std::int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
}

std::int64_t CollectScriptHeap() {
  if (script::ScriptState* state = script::ScriptState::Main()) lua_gc(state->L(), LUA_GCCOLLECT, 0);
  return ScriptHeapBytes();
}

std::string MemoryLine() {
  using util::HelperManager;
  std::int64_t heap = ScriptHeapBytes();
  engine::MemoryFigures f = engine::CurrentMemoryFigures();
  return fmt::format("MUS={0} MHS={1} TAM={2} TRM={3} TURM={4} TAS={5}", HelperManager::Byte2MB(heap),
                     HelperManager::Byte2MB(heap), HelperManager::Byte2MB(f.totalAllocated),
                     HelperManager::Byte2MB(f.totalReserved), HelperManager::Byte2MB(f.totalUnusedReserved),
                     HelperManager::Byte2MB(f.tempAllocatorSize));
}

}  // namespace resources
