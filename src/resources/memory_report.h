// The memory figures the resource manager logs: the script heap (LuaJIT's
// count of bytes in use; its heap has no reserve of its own to report, so the
// heap size is the same figure) and the engine's figures (engine/asset_memory.h).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string>

namespace resources {

// Bytes in use in the heap of the script state L; 0 when L is nullptr.
std::int64_t ScriptHeapBytes(lua_State* L);
// Forces a full collection of the script state L (when given), then returns
// ScriptHeapBytes(L).
std::int64_t CollectScriptHeap(lua_State* L);
// "MUS={0} MHS={1} TAM={2} TRM={3} TURM={4} TAS={5}", each in megabytes with two
// decimals; the script heap is L's.
std::string MemoryLine(lua_State* L);

}  // namespace resources
