// Inputs of the util benchmarks, generated when a benchmark starts: a temporary
// folder removed at exit, text-like and mixed bytes (random ones come from
// support/random_bytes.h), and a command runner for the standard tools measured
// next to ours.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "support/random_bytes.h"

extern char** environ;

namespace util_bench {

namespace fs = std::filesystem;

using bench::TempDir;

// Text-like bytes: words of a small vocabulary in a pseudo-random order.
inline std::string WordText(std::size_t size, std::uint64_t seed) {
  static const char* kWords[] = {"alpha ",   "bundle ",  "script ", "render ", "the ",   "of ",
                                 "frame ",   "socket\n", "update ", "lua ",    "asset ", "manifest ",
                                 "texture ", "player ",  "42 ",     "level "};
  std::string s;
  s.reserve(size + 16);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  while (s.size() < size) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s += kWords[x % 16];
  }
  s.resize(size);
  return s;
}

// Mixed content in 1 MiB pieces: text, random and repeated binary records.
inline std::string MixedBytes(std::size_t size, std::uint64_t seed) {
  constexpr std::size_t kPiece = 1 << 20;
  std::string s;
  s.reserve(size);
  for (std::size_t i = 0; s.size() < size; ++i) {
    std::size_t n = std::min(kPiece, size - s.size());
    switch (i % 4) {
      case 0:
      case 1: s += WordText(n, seed + i); break;
      case 2: s += testsupport::RandomBytes(n, seed + i); break;
      default: {
        std::string record = testsupport::RandomBytes(48, seed + i);
        for (std::size_t k = 0; k < n; ++k) s.push_back(record[k % record.size()] ^ static_cast<char>(k / 4096));
      }
    }
  }
  return s;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("failed to write '" + path.string() + "'");
}

// Runs a program (no shell) with its standard output sent to `stdoutPath`;
// throws unless it exits with 0.
inline void Run(const std::vector<std::string>& argv, const std::string& stdoutPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("failed to start '" + argv[0] + "'");
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("'" + argv[0] + "' failed");
}

}  // namespace util_bench
