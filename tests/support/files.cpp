#include "support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// "<suite>.<test>" of the running test ('/' of parameterised names made '_'), or the
// running suite's name outside a test.
std::string RunningTestName() {
  const auto* unit = ::testing::UnitTest::GetInstance();
  std::string name = "global";
  if (const auto* info = unit->current_test_info())
    name = std::string(info->test_suite_name()) + "." + info->name();
  else if (const auto* suite = unit->current_test_suite())
    name = suite->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// Gives the owner every permission on `dir` and the folders below it, so that a
// test that locked a folder cannot keep the next run from removing it.
void Unlock(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

}  // namespace

std::string ScratchDir(std::string_view name) {
  fs::path dir = fs::path(CONCH_TEST_TMP) / program_invocation_short_name / RunningTestName();
  if (!name.empty()) dir /= name;
  Unlock(dir);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

fs::path FreshDir() {
  static int made = 0;
  return ScratchDir(std::to_string(++made));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("failed to write '" + path.string() + "'");
}

}  // namespace testsupport
