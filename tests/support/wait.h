// Waiting in tests for a condition rather than for a stretch of time.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Calls `done` about every millisecond until it returns true, and returns true then;
// returns false once `limit` has passed without it. The default limit is generous,
// so that only a real fault, never a slow machine, makes a wait fail.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace testsupport
