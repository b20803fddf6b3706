// The memory figures the resource manager logs: the script heap (LuaJIT's
// count of bytes in use; its heap has no reserve of its own to report, so the
// heap size is the same figure) and the engine's figures (engine/asset_memory.h).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace resources {

// Bytes in use in the main script state's heap; 0 without a script state.
std::int64_t ScriptHeapBytes();
// Forces a full collection of the main script state, then returns ScriptHeapBytes().
std::int64_t CollectScriptHeap();
// "MUS={0} MHS={1} TAM={2} TRM={3} TURM={4} TAS={5}", each in megabytes with two decimals.
std::string MemoryLine();

}  // namespace resources
