// Runs a piece of code in a forked child process, so that a crash shows as a signal
// instead of ending the caller, and the child's own time and peak memory can be read.
#pragma once

#include <functional>

namespace testsupport {

struct ChildRun {
  bool exited = false;  // false: killed by a signal
  bool passed = false;  // the body answered true
  long peakKiB = 0;     // the child's peak resident size (it starts with the caller's pages)
  double seconds = 0;   // wall time of the body, measured in the child; 0 when it died first
};

// Runs `body` in a forked child and reports how it ended, its peak resident size and
// how long the body ran. An exception thrown by the body counts as the answer false.
// Output buffered by the caller is flushed first, so the child does not repeat it.
ChildRun RunInChild(const std::function<bool()>& body);

}  // namespace testsupport
