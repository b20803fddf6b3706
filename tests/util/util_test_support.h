// Shared helpers of the util tests: byte and text makers, a log recorder, and a
// command runner, with the shared scratch folder and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "support/files.h"

namespace util_test {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
inline std::string Text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

inline std::string RandomBytes(std::size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Text that compresses like real text: words drawn from a small vocabulary.
inline std::string WordText(std::size_t n, unsigned seed = 2) {
  static const char* kWords[] = {"alpha ", "bundle ",  "script ", "render ", "the ",   "of ",
                                 "frame ", "socket\n", "update ", "lua ",    "asset ", "manifest "};
  std::mt19937 gen(seed);
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) s += kWords[gen() % std::size(kWords)];
  s.resize(n);
  return s;
}

// Runs a shell command; returns its exit status and standard output.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = ::pclose(pipe);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const fs::path& path) {
  std::string s = "'";
  for (char c : path.string()) {
    if (c == '\'')
      s += "'\\''";
    else
      s += c;
  }
  return s + "'";
}

}  // namespace util_test
