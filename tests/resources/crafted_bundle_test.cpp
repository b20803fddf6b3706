// Crafted bundle files, each read in a child process of its own so that a crash
// shows as a signal and the child's peak memory can be read from wait4.
#include <gtest/gtest.h>

#include <cstdio>

#include "crafted_bundles.h"
#include "resource_fixture.h"
#include "support/child_run.h"

namespace {

class CraftedBundle : public restest::ResourceTest {};

// Guards against crafted bundles crashing the process (deep nesting walked or
// copied by recursion), making it hold far more memory than the file declares
// (an entry zero-filled at its claimed size, a payload held twice, a huge or
// deeply nested index built whole), or being refused without the reason.
TEST_F(CraftedBundle, RefusedWithTheirReasonInBoundedMemory) {
  const long baseKiB = testsupport::RunInChild([] { return true; }).peakKiB;
  for (const restest::CraftedShape& c : restest::CraftedShapes()) {
    SCOPED_TRACE(c.what);
    // The manifest bundle is found by name in the data directory.
    std::string file = data + "/ABWorld";
    c.write(file, root);
    testsupport::ChildRun run = testsupport::RunInChild([&] {
      bool ok = c.read(file) && (c.reason.empty() || Logged(c.reason));
      if (!ok) std::fprintf(stderr, "%s: last log line: %s\n", c.what, Logs().empty() ? "" : Logs().back().c_str());
      return ok;
    });
    EXPECT_TRUE(run.exited) << "the child was killed by a signal";
    EXPECT_TRUE(run.passed);
    long growthMiB = (run.peakKiB - baseKiB) / 1024;
    EXPECT_LT(growthMiB, static_cast<long>(c.maxGrowthMiB)) << "peak grew by " << growthMiB << " MiB";
  }
}

}  // namespace
