#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/status.h"
#include "script/state.h"
#include "support/log_capture.h"
#include "support/lua_chunks.h"
#include "util/file_utils.h"
#include "util/file_utils_bindings.h"
#include "util_test_support.h"

namespace {

using util::FileUtils;
using namespace util_test;

// Strips `base` textually, without resolving links, so expectations do not depend on where the
// scratch folder lies. The order is kept, so comparing the result also checks the sorting.
std::vector<std::string> Names(const std::vector<std::string>& paths, const fs::path& base) {
  std::vector<std::string> names;
  for (const std::string& p : paths) names.push_back(fs::path(p).lexically_relative(base).string());
  return names;
}

// Guards against listings that recurse when they should not, miss depths when they
// should recurse, or read '[' and '\' as pattern syntax.
TEST(FileUtils, GetFilesListsOneLevelOrMatchesAtEveryDepth) {
  fs::path dir = ScratchDir();
  for (const char* f : {"a.txt", "b.lua", "abc.txt", "[ab].txt", "a\\c.txt", "sub/c.txt", "sub/deep/d.txt",
                        "sub/deep/e.lua", "\xE4\xBD\xA0.txt"})
    WriteFile(dir / f, "x");
  fs::create_directories(dir / "empty.txt");  // a directory whose name matches: never listed

  using V = std::vector<std::string>;
  // Without a pattern only the top level is listed, sorted by byte value: '[' (0x5B) comes before
  // 'a' (0x61), "a\c.txt" before "abc.txt" because '\' is 0x5C and 'b' is 0x62, and the name
  // starting with 0xE4 comes last.
  EXPECT_EQ(Names(FileUtils::getFiles(dir.string()), dir),
            (V{"[ab].txt", "a.txt", "a\\c.txt", "abc.txt", "b.lua", "\xE4\xBD\xA0.txt"}));
  // The results are full paths that start with the folder passed in, not bare names.
  EXPECT_EQ(FileUtils::getFiles(dir.string())[0], (dir / "[ab].txt").string());

  // A pattern is matched against the file name alone, so "?.txt" finds sub/c.txt. '?' takes one
  // character rather than one byte, which lets it match the three-byte name. "*.*.txt" needs two
  // dots and so finds nothing, which is an empty list and not an error.
  const std::pair<const char*, V> cases[] = {
      {"*.lua", {"b.lua", "sub/deep/e.lua"}},
      {"?.txt", {"a.txt", "sub/c.txt", "sub/deep/d.txt", "\xE4\xBD\xA0.txt"}},
      {"a*c.txt", {"a\\c.txt", "abc.txt"}},
      {"[ab].txt", {"[ab].txt"}},
      {"*",
       {"[ab].txt", "a.txt", "a\\c.txt", "abc.txt", "b.lua", "sub/c.txt", "sub/deep/d.txt", "sub/deep/e.lua",
        "\xE4\xBD\xA0.txt"}},
      {"*.*.txt", {}},
  };
  for (const auto& [pattern, expected] : cases)
    EXPECT_EQ(Names(FileUtils::getFiles(dir.string(), pattern), dir), expected) << pattern;
  // A missing folder must throw with and without a pattern, so that it cannot pass for an empty
  // one.
  EXPECT_THROW(FileUtils::getFiles((dir / "missing").string()), engine::Error);
  EXPECT_THROW(FileUtils::getFiles((dir / "missing").string(), "*"), engine::Error);
}

// Guards against exists answering for files and fileExists answering for folders.
TEST(FileUtils, ExistsIsForDirectoriesAndFileExistsForFiles) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "f", "x");
  EXPECT_TRUE(FileUtils::exists(dir.string()));
  EXPECT_FALSE(FileUtils::exists((dir / "f").string()));
  EXPECT_FALSE(FileUtils::exists((dir / "missing").string()));
  EXPECT_TRUE(FileUtils::fileExists((dir / "f").string()));
  EXPECT_FALSE(FileUtils::fileExists(dir.string()));
  EXPECT_FALSE(FileUtils::fileExists((dir / "missing").string()));
}

// Guards against read raising on a missing file and against wrong byte-order-mark decoding.
TEST(FileUtils, ReadDecodesByByteOrderMarkAndGivesNoneWhenMissing) {
  fs::path dir = ScratchDir();
  // Missing files and directories give nullopt, which keeps them apart from an empty file, whose
  // result is the empty string in the last case below.
  EXPECT_EQ(FileUtils::read((dir / "missing").string()), std::nullopt);
  EXPECT_EQ(FileUtils::read(dir.string()), std::nullopt);
  // Covers no mark, UTF-8, UTF-16 and UTF-32 in both byte orders. FF FE 00 00 has to be tried as
  // UTF-32 before UTF-16, because both marks begin with FF FE. D8 3D DE 00 is a surrogate pair
  // that becomes the single character U+1F600, and each of the two bad bytes becomes one U+FFFD
  // (EF BF BD). Literals containing NUL bytes need an explicit length, or they would end at the
  // first one.
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xE4\xBD\xA0", "plain \xE4\xBD\xA0"},
      {"\xEF\xBB\xBFwith bom", "with bom"},
      {std::string("\xFF\xFEh\0i\0\x60\x4F", 8), "hi\xE4\xBD\xA0"},
      {std::string("\xFE\xFF\0h\0i\xD8\x3D\xDE\x00", 10), "hi\xF0\x9F\x98\x80"},
      {std::string("\xFF\xFE\0\0A\0\0\0", 8), "A"},
      {std::string("\0\0\xFE\xFF\0\0\0A", 8), "A"},
      {"bad \xFF\xC3 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) {
    WriteFile(dir / "t.txt", bytes);
    EXPECT_EQ(FileUtils::read((dir / "t.txt").string()), text) << bytes;
  }
}

// Guards against writes that need an existing folder or mangle the bytes.
TEST(FileUtils, CreateMakesParentsAndWritesExactBytes) {
  fs::path dir = ScratchDir();
  FileUtils::create((dir / "a/b/text.txt").string(), std::string_view("h\xC3\xA9llo"));
  EXPECT_EQ(ReadFile(dir / "a/b/text.txt"), "h\xC3\xA9llo");
  std::vector<std::uint8_t> bytes = {0, 1, 255, 10};
  FileUtils::create((dir / "c/bytes.bin").string(), bytes);
  EXPECT_EQ(ReadFile(dir / "c/bytes.bin"), std::string("\0\1\xFF\n", 4));
  // An empty span still has to replace the four bytes written before, leaving a file of size 0.
  FileUtils::create((dir / "c/bytes.bin").string(), std::span<const std::uint8_t>());
  EXPECT_TRUE(fs::exists(dir / "c/bytes.bin"));
  EXPECT_EQ(fs::file_size(dir / "c/bytes.bin"), 0u);
  EXPECT_THROW(FileUtils::create(dir.string(), std::string_view("x")), engine::Error);
}

// Guards against appends that need an existing folder, overwrite, or raise on
// failure: neither the file nor a missing folder above it that cannot be made may
// raise (a script error in the game); each failure is logged.
TEST(FileUtils, WriteAppendCreatesAppendsAndLogsFailures) {
  fs::path dir = ScratchDir();
  std::string file = (dir / "new/dir/log.txt").string();
  FileUtils::writeAppend(file, "one ");
  FileUtils::writeAppend(file, "two");
  EXPECT_EQ(ReadFile(file), "one two");
  const std::string failing[] = {
      dir.string(),             // a directory cannot be opened
      file + "/below.txt",      // below an existing file
      file + "/deeper/x.txt",   // a missing folder below an existing file
      "/proc/no/such/log.txt",  // a folder that cannot be made
  };
  for (const std::string& path : failing) {
    testsupport::LogCapture log;
    EXPECT_NO_THROW(FileUtils::writeAppend(path, "x")) << path;
    bool logged = false;
    for (const std::string& m : log.Texts()) logged |= m.rfind("文件打开失败failed to ", 0) == 0;
    EXPECT_TRUE(logged) << path;
  }
  EXPECT_EQ(ReadFile(file), "one two");
}

// Guards against copies that need an existing folder, refuse to overwrite, or lose the source.
TEST(FileUtils, CopyMakesParentsAndOverwrites) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "src", "new");
  // The old content is longer than the new, so a copy that failed to truncate would leave a
  // visible tail.
  WriteFile(dir / "out/dest", "old old old");
  FileUtils::copy((dir / "src").string(), (dir / "out/dest").string());
  FileUtils::copy((dir / "src").string(), (dir / "x/y/dest").string());
  EXPECT_EQ(ReadFile(dir / "out/dest"), "new");
  EXPECT_EQ(ReadFile(dir / "x/y/dest"), "new");
  EXPECT_THROW(FileUtils::copy((dir / "missing").string(), (dir / "d").string()), engine::Error);
  // Copying a file onto itself must be refused before the destination is truncated, since that
  // would empty the source; the last check confirms the content survived.
  EXPECT_THROW(FileUtils::copy((dir / "src").string(), (dir / "src").string()), engine::Error);
  EXPECT_EQ(ReadFile(dir / "src"), "new");
}

// Guards against delete raising for missing files or removing a link's target.
TEST(FileUtils, DeleteRemovesFilesAndLinksOnly) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "f", "x");
  WriteFile(dir / "target", "keep");
  fs::create_symlink(dir / "target", dir / "link");
  FileUtils::delete_((dir / "f").string());
  FileUtils::delete_((dir / "link").string());
  EXPECT_NO_THROW(FileUtils::delete_((dir / "missing").string()));
  EXPECT_FALSE(fs::exists(dir / "f"));
  // is_symlink looks at the link itself, whereas exists would follow it to the target, which is
  // still there.
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFile(dir / "target"), "keep");
  EXPECT_THROW(FileUtils::delete_(dir.string()), engine::Error);
}

// Guards against sizes wrapping past 2 GiB and missing files reading as zero.
TEST(FileUtils, GetSizeIsExactAndRefusesWhatDoesNotFit) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "f", "12345");
  EXPECT_EQ(FileUtils::getSize((dir / "f").string()), 5);
  EXPECT_THROW(FileUtils::getSize((dir / "missing").string()), engine::Error);
  EXPECT_THROW(FileUtils::getSize(dir.string()), engine::Error);
  // 0x7FFFFFFF is the largest signed 32-bit value. In 32 bits 0x80000000 would wrap to a negative
  // number and 0x100000005 would become 5, a wrong size that looks plausible.
  const std::pair<off_t, bool> sizes[] = {{0x7FFFFFFF, true}, {0x80000000, false}, {0x100000005, false}};
  for (auto [size, fits] : sizes) {
    std::string sparse = (dir / "sparse").string();
    int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data, so on a file system with sparse files even
    // the size above 4 GiB takes almost no space.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    if (fits)
      EXPECT_EQ(FileUtils::getSize(sparse), size);
    else
      EXPECT_THROW(FileUtils::getSize(sparse), engine::Error) << size;
  }
}

// Guards against truncating instead of rounding, and against rounding halves away from even.
TEST(FileUtils, GetLastWriteTimeRoundsToNearestEvenSecond) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "f", "x");
  // Only exact halves go to the even second: 1700000000.5 goes down to ...000 and 1700000001.5 up
  // to ...002, while .6 goes to the nearest second, ...001, although that is odd. Times before
  // 1970 stay negative.
  const std::tuple<time_t, long, const char*> cases[] = {
      {1700000000, 500000000, "1700000000"},
      {1700000001, 500000000, "1700000002"},
      {1700000000, 600000000, "1700000001"},
      {1700000000, 400000000, "1700000000"},
      {0, 0, "0"},
      {-100, 0, "-100"},
  };
  for (auto [sec, nsec, text] : cases) {
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    EXPECT_EQ(FileUtils::getLastWriteTime((dir / "f").string()), text);
  }
  EXPECT_THROW(FileUtils::getLastWriteTime((dir / "missing").string()), engine::Error);
}

// Guards against invalid UTF-8 passing through undecoded.
TEST(FileUtils, BytesToStringDecodesUtf8) {
  EXPECT_EQ(FileUtils::bytesToString(Bytes("h\xC3\xA9")), "h\xC3\xA9");
  EXPECT_EQ(FileUtils::bytesToString(Bytes("\xE4\xBD")), "\xEF\xBF\xBD");
  // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids, so each of its three bytes is
  // replaced separately. The cut-off E4 BD above is the valid start of a character and gives just
  // one replacement.
  EXPECT_EQ(FileUtils::bytesToString(Bytes("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(FileUtils::bytesToString({}), "");
}

// Guards against following links out of the tree, stopping at read-only folders,
// and treating a missing target as success.
TEST(FileUtils, DeleteDirectoryRemovesTreeButNeverFollowsLinks) {
  fs::path dir = ScratchDir();
  fs::path tree = dir / "tree";
  WriteFile(tree / "a.txt", "x");
  WriteFile(tree / "sub/b.txt", "x");
  WriteFile(tree / "locked/c.txt", "x");
  WriteFile(dir / "outside/keep.txt", "keep");
  // The three links lead to a folder, to a file and to nothing; following the first would delete
  // keep.txt outside the tree.
  fs::create_symlink(dir / "outside", tree / "sub/dirlink");
  fs::create_symlink(dir / "outside/keep.txt", tree / "filelink");
  fs::create_symlink(dir / "nowhere", tree / "dangling");
  ::chmod((tree / "a.txt").c_str(), 0444);
  ::chmod((tree / "locked").c_str(), 0555);

  // Removing an entry needs write permission on its folder, so for an ordinary user "locked"
  // (0555) has to be made writable before c.txt can go.
  FileUtils::DeleteDirectory(tree.string());
  // symlink_status does not follow links, so a leftover link would be seen even if its target were
  // gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");

  // When the argument itself is a link, only the link goes and the folder behind it keeps its
  // content.
  fs::create_symlink(dir / "outside", dir / "toplink");
  FileUtils::DeleteDirectory((dir / "toplink").string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "toplink")));
  EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");

  EXPECT_THROW(FileUtils::DeleteDirectory((dir / "missing").string()), engine::Error);
  EXPECT_THROW(FileUtils::DeleteDirectory((dir / "outside/keep.txt").string()), engine::Error);
}

// Guards against createDir failing on existing folders or silently accepting a file in the way.
TEST(FileUtils, CreateDirMakesParentsAndIsIdempotent) {
  fs::path dir = ScratchDir();
  FileUtils::createDir((dir / "x/y/z").string());
  FileUtils::createDir((dir / "x/y/z").string());
  EXPECT_TRUE(fs::is_directory(dir / "x/y/z"));
  WriteFile(dir / "file", "x");
  // A regular file stands where a parent folder is needed, so no folder can be made below it.
  EXPECT_THROW(FileUtils::createDir((dir / "file/sub").string()), engine::Error);
}

// Guards against a script's search-path edit landing in another script state (the
// newest one) or losing its order.
TEST(FileUtils, SearchPathEditsTheCallingScriptState) {
  script::ScriptState caller, newer;
  util::RegisterUtilBindings(caller.L());
  util::RegisterUtilBindings(newer.L());
  caller.SetSearchPaths({"/base/?.lua"});
  ASSERT_EQ(testsupport::RunChunk(caller.L(), R"lua(
    FileUtils.AddSearchPath("/install/Lua/?.lua")
    FileUtils.AddSearchPath("/data/Lua/?.lua")
  )lua"),
            "");
  EXPECT_EQ(caller.searchPaths(), (std::vector<std::string>{"/data/Lua/?.lua", "/install/Lua/?.lua", "/base/?.lua"}));
  ASSERT_EQ(testsupport::RunChunk(caller.L(), R"lua(
    FileUtils.RemoveSeachPath("/install/Lua/?.lua")
    FileUtils.RemoveSeachPath("/unknown/?.lua")
  )lua"),
            "");
  EXPECT_EQ(caller.searchPaths(), (std::vector<std::string>{"/data/Lua/?.lua", "/base/?.lua"}));
  EXPECT_TRUE(newer.searchPaths().empty());
}

}  // namespace
