/*
 * Checks conch's file handling from outside, by its exit status, its output and the files it
 * leaves on disk. One test drives FileUtils through a script, the others call the lzma and unzip
 * commands. Archives come from the system's zip tool, or from a local HTTP server that misbehaves
 * on purpose. Each test works in its own scratch directory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "run_conch.h"
#include "support/bytes.h"
#include "support/http_test_server.h"

namespace {

using e2e::RunConch;

// Guards against the FileUtils script surface not reaching real files.
TEST(FileToolsScript, FileUtilsMembersOnRealFiles) {
  std::string dir = e2e::ScratchDir("file_utils_script");
  // The script gets its root folder as arg[1]. It sorts the file list before printing, so the
  // result does not depend on directory order.
  e2e::WriteFile(dir + "/main.lua", R"(
local root = arg[1]
FileUtils.create(root .. "/a/b.txt", "hello")
FileUtils.writeAppend(root .. "/a/b.txt", " world")
FileUtils.create(root .. "/a/c.bin", "xyz")
FileUtils.copy(root .. "/a/b.txt", root .. "/d/e.txt")
local files = FileUtils.getFiles(root, "*.txt")
table.sort(files)
print(#files, files[1]:sub(#root + 1), files[2]:sub(#root + 1))
print(FileUtils.read(root .. "/d/e.txt"), FileUtils.getSize(root .. "/a/b.txt"))
print(FileUtils.exists(root .. "/a"), FileUtils.exists(root .. "/a/b.txt"), FileUtils.fileExists(root .. "/a/b.txt"))
print(FileUtils.md5file(root .. "/a/c.bin"), FileUtils.Md5Sum("abc"))
print(FileUtils.read(root .. "/none") == nil, pcall(FileUtils.getSize, root .. "/none"))
FileUtils.DeleteDirectory(root .. "/a")
print(FileUtils.exists(root .. "/a"))
Application.Quit(0)
)");
  auto r = RunConch({"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", dir + "/files"});
  ASSERT_EQ(r.status, 0) << r.err;
  // print separates values with tabs. Two files match *.txt because c.bin is filtered out, and
  // "hello" plus " world" makes 11 bytes. The third line shows that exists answers true for a
  // folder but false for a file, where fileExists is needed.
  std::string expected =
      "2\t/a/b.txt\t/d/e.txt\n"
      "hello world\t11\n"
      "true\tfalse\ttrue\n"
      "d16fb36f0911f878998c136191af705e\t900150983cd24fb0d6963f7d28e17f72\n";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
  // Reading a missing file gives nil, hence true, while getSize raises, hence pcall's false. The
  // error text after it is left open.
  EXPECT_NE(r.out.find("true\tfalse\t"), std::string::npos) << r.out;
  // The last print runs after DeleteDirectory, so the output must end with the folder gone.
  EXPECT_EQ(r.out.substr(r.out.size() - 6), "false\n") << r.out;
}

// Guards against the command-line helpers reporting success for a failure.
TEST(FileToolsCommand, LzmaBothWaysAndUnzipWithPasswordAndRefusal) {
  std::string dir = e2e::ScratchDir("file_tools_cli");
  std::string text(100000, 'q');
  e2e::WriteFile(dir + "/in.txt", text);
  EXPECT_EQ(RunConch({"lzma", "compress", dir + "/in.txt", dir + "/in.lzma"}).status, 0);
  EXPECT_EQ(RunConch({"lzma", "decompress", dir + "/in.lzma", dir + "/out.txt"}).status, 0);
  EXPECT_EQ(e2e::ReadFile(dir + "/out.txt"), text);
  // out.txt holds plain text, not an LZMA stream, so decompressing it has to fail with a message.
  auto again = RunConch({"lzma", "decompress", dir + "/out.txt", dir + "/x"});
  EXPECT_EQ(again.status, 1);
  EXPECT_FALSE(again.err.empty());

  e2e::WriteFile(dir + "/src/one.txt", "one");
  e2e::WriteFile(dir + "/src/sub/two.txt", "two");
  // Changing into src first keeps the entry names relative, so two.txt unpacks as sub/two.txt.
  std::string zip = "cd " + dir + "/src && zip -q -r -P secret " + dir + "/p.zip one.txt sub";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  auto ok = RunConch({"unzip", dir + "/p.zip", dir + "/out", "--password", "secret"});
  EXPECT_EQ(ok.status, 0) << ok.err << ok.out;
  EXPECT_NE(ok.out.find("result true"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("progress "), std::string::npos) << ok.out;
  EXPECT_EQ(e2e::ReadFile(dir + "/out/sub/two.txt"), "two");
  auto wrong = RunConch({"unzip", dir + "/p.zip", dir + "/out2", "--password", "nope"});
  EXPECT_EQ(wrong.status, 1) << wrong.out;
  EXPECT_NE(wrong.out.find("result false"), std::string::npos) << wrong.out;

  // An entry that climbs out of the target folder is refused and writes nothing outside.
  std::string evil = "cd " + dir + " && mkdir -p e/x && echo bad > e/escaped.txt && cd e/x && zip -q " + dir +
                     "/evil.zip ../escaped.txt && rm ../escaped.txt";
  // The archive stores the name ../escaped.txt. The source file is removed afterwards, so a copy
  // found later can only come from unzip.
  ASSERT_EQ(std::system(evil.c_str()), 0);
  auto refused = RunConch({"unzip", dir + "/evil.zip", dir + "/e/x/target"});
  EXPECT_EQ(refused.status, 1) << refused.out;
  // From e/x/target the entry would land here, and the file would then read "bad" instead of
  // empty.
  EXPECT_EQ(e2e::ReadFile(dir + "/e/x/escaped.txt"), "");
  EXPECT_EQ(e2e::ReadFile(dir + "/e/escaped.txt"), "");
}

// Guards against `unzip --address` keeping whatever a server sends in memory or
// waiting for ever: a length past the in-memory limit fails at the head, an endless
// body once it passes the limit, and a server that stalls after its head at the
// speed floor (30 s below 1 KiB/s).
TEST(FileToolsCommand, UnzipAddressIsBoundedInSizeAndTime) {
  using testsupport::Route;
  testsupport::TestHttpServer server;
  const std::string body = testsupport::Pattern(1 << 20);
  // Announces 10 GiB but has only 1 MiB to send. The 64-bit type is needed because 10 << 30 does
  // not fit an int.
  server.Serve("/huge.zip", Route{.body = body, .announcedLength = std::uint64_t{10} << 30});
  server.Serve("/endless.zip", Route{.body = body, .endless = true});
  // The 90 s stall outlasts the 60 s allowed below, so a client that simply waits for the server
  // fails the test.
  server.Serve("/stalled.zip", Route{.body = body, .stallAfter = 0, .stallFor = std::chrono::seconds(90)});
  const std::string dir = e2e::ScratchDir("unzip_address_bounds");
  for (const char* path : {"/huge.zip", "/endless.zip", "/stalled.zip"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    auto r = RunConch({"unzip", "--address", server.Url(path), dir + "/out"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("result false failed to fetch"), std::string::npos) << r.out;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  }
}

}  // namespace
