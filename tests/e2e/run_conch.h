// Runs the conch binary for end-to-end tests and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace e2e {

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs conch with the arguments, feeding `input` on standard input (once standard
// output holds `inputAfter`, when given), and waits for it to end.
Result RunConch(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& inputAfter = "");

// Starts conch with the arguments, its output discarded, and returns its process id
// without waiting; the caller waits for it. Throws std::runtime_error when it cannot fork.
pid_t StartConch(const std::vector<std::string>& args);

// The shared scratch folder and file helpers, as the end-to-end tests name them.
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

}  // namespace e2e
