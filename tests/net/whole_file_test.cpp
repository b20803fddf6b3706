// Storing a file whose bytes are all at hand: whole under its name or not at all.
#include "net/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/status.h"
#include "support/bytes.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Guards against a stored file that is not the bytes given, an old file not
// replaced, a temporary name left behind, or a failure that leaves something at the
// name or at the temporary name.
TEST(WholeFile, StoresReplacesAndFailsCleanly) {
  const fs::path dir = testsupport::ScratchDir();
  const std::string bytes = testsupport::Pattern(20000, 2);
  const std::string path = (dir / "a.ab").string(), temp = path + ".downloading";

  net::StoreWholeFile(path, temp, bytes);
  EXPECT_TRUE(testsupport::ReadFile(path) == bytes);
  EXPECT_FALSE(fs::exists(temp));

  net::StoreWholeFile(path, temp, "newer");  // the name is taken: replaced in one step
  EXPECT_EQ(testsupport::ReadFile(path), "newer");
  EXPECT_FALSE(fs::exists(temp));

  net::StoreWholeFile(path, temp, "");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);

  const std::string lost = (dir / "missing/b.ab").string();
  try {
    net::StoreWholeFile(lost, lost + ".downloading", bytes);
    ADD_FAILURE() << "stored into a missing folder";
  } catch (const engine::Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("failed to open '" + lost + ".downloading'", 0), 0u) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));

  fs::create_directories(dir / "c.ab");  // a folder stands at the name: it stays as it is
  const std::string taken = (dir / "c.ab").string();
  try {
    net::StoreWholeFile(taken, taken + ".downloading", bytes);
    ADD_FAILURE() << "replaced a folder";
  } catch (const engine::Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("failed to move '" + taken + ".downloading' to '" + taken + "'", 0), 0u)
        << e.what();
  }
  EXPECT_TRUE(fs::is_directory(taken));
  EXPECT_FALSE(fs::exists(taken + ".downloading"));
}

}  // namespace
