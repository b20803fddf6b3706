// Runs the conch binary for end-to-end tests and collects what it printed.
#pragma once

#include <string>
#include <vector>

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

// In a forked child: replaces the process with conch and the arguments (exits 127
// when it cannot).
[[noreturn]] void ExecConch(const std::vector<std::string>& args);

// A fresh empty folder under the test scratch root.
std::string ScratchDir(const std::string& name);

// Writes a file, creating its folders.
void WriteFile(const std::string& path, const std::string& text);

// Reads a whole file ("" when missing).
std::string ReadFile(const std::string& path);

}  // namespace e2e
