// Runs a command-line tool with its output discarded, for benchmarks that time a
// standard tool next to conch.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs args[0] (found on PATH) with the rest as its arguments, standard output and
// error sent to /dev/null, and waits for it. Throws std::runtime_error when it
// cannot start or does not exit with status 0.
void RunQuietly(std::vector<std::string> args);

}  // namespace testsupport
