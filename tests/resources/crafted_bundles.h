// Crafted bundle files: shapes that the bundle reader must refuse without crashing
// or holding far more memory than the file declares (deep nesting, a lying entry
// size, a huge index), and one large honest payload it must read within the memory
// that payload declares. Shared by the crafted-bundle test and its benchmark.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace restest {

struct CraftedShape {
  const char* what;
  // Writes the bundle file at `file`, keeping temporary inputs in the folder
  // `scratch`. Throws std::runtime_error when it cannot.
  std::function<void(const std::string& file, const std::string& scratch)> write;
  // Reads the written file as the shell does and answers true when the reader
  // answered as it must (refused it, or read the honest payload whole). The file
  // must be "ABWorld" in the data directory, where the resource manager finds the
  // manifest bundle; the engine's state must be a fresh World's.
  std::function<bool(const std::string& file)> read;
  std::string reason;        // what the refusal logs; empty: the read succeeds
  std::size_t maxGrowthMiB;  // bound on the reader's peak memory growth
};

// The crafted shapes, in a fixed order.
const std::vector<CraftedShape>& CraftedShapes();

}  // namespace restest
