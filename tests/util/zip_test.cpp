/*
 * Archives are built with libzip or the zip command and extracted in three ways: SaveZip on bytes,
 * the unzipFile task on a path, and the unzip task on an address. The tasks advance only when
 * something resumes them, so Run plays the frame loop and records waits, progress and callbacks in
 * a TaskRun that the tests compare. Tree then lists what reached the disk, which lets a test prove
 * both what was written and what was not. Tests that use the HTTP server shut down web requests
 * while that server is still alive.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/core/task.h"
#include "engine/http/web_request.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "util/lzma.h"
#include "util_test_support.h"

namespace {

using util::LZMA;
using namespace util_test;

// The members with defaults come last, so a plain file needs just a name and its data. For a Link,
// data holds the path the link points to.
struct Entry {
  std::string name;
  std::string data;
  enum Kind { File, Directory, Link } kind = File;
  zip_uint16_t encryption = ZIP_EM_NONE;
  // Skips compression, so the data appears byte for byte in the archive and a test can find and
  // damage it there.
  bool stored = false;
};

// Writes an archive with libzip, entries in the given order.
void MakeZip(const fs::path& path, const std::vector<Entry>& entries, const std::string& password = "") {
  int code = 0;
  // ZIP_TRUNCATE drops the entries of an archive already at this path, so a name such as
  // "refused.zip" can be used again.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr) << code;
  for (const Entry& e : entries) {
    zip_int64_t index;
    if (e.kind == Entry::Directory) {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 means libzip does not take over the buffer. It reads the data as late as
      // zip_close, so the entries must stay alive and unchanged until then; the reference into the
      // caller's vector ensures that.
      zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(archive);
    // Unix keeps the file mode in the upper 16 bits of the external attributes. A link with mode
    // 0777 is 0xA1FF, stored as 0xA1FF0000; without it the entry would be an ordinary file.
    if (e.kind == Entry::Link)
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    if (e.encryption != ZIP_EM_NONE) {
      ASSERT_EQ(zip_file_set_encryption(archive, index, e.encryption, password.c_str()), 0);
    }
    if (e.stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
  }
  // Compression, encryption and writing take place here, so errors in the data can surface this
  // late.
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// The archive passes through a temporary "made.zip" in dir, which is removed again so that it does
// not mix with the test's own files.
std::vector<std::uint8_t> ZipBytes(const fs::path& dir, const std::vector<Entry>& entries,
                                   const std::string& password = "") {
  fs::path path = dir / "made.zip";
  MakeZip(path, entries, password);
  std::vector<std::uint8_t> bytes = Bytes(ReadFile(path));
  fs::remove(path);
  return bytes;
}

// The defaulted comparison lets whole progress lists be checked with one EXPECT_EQ.
struct Progress {
  std::string name;
  std::int32_t current, total;
  bool operator==(const Progress&) const = default;
};

// What one unzip task did: its end-of-frame waits, progress calls and callbacks.
struct TaskRun {
  int waits = 0;
  std::vector<Progress> progress;
  // A list and not a single value, so a callback that fires twice or not at all is noticed.
  std::vector<std::pair<bool, std::string>> results;
};

// Runs an unzip task as the frame loop would, until it ends. Only end-of-frame
// waits after extraction began (the "zip totalNum:" line) are counted, so the
// frames a fetch takes are not.
template <typename Start>
TaskRun Run(Start start) {
  TaskRun run;
  // The capture has to exist before the task starts, because the loop below looks for a line that
  // the task logs.
  testsupport::LogCapture log;
  engine::Task task = start([&run](bool ok, const std::string& error) { run.results.emplace_back(ok, error); },
                            [&run](const std::string& name, std::int32_t current, std::int32_t total) {
                              run.progress.push_back({name, current, total});
                            });
  auto end = task.Start(nullptr);
  // A task that hangs ends the loop after 30 seconds and fails the check on done, instead of
  // blocking the test run.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!end->done && std::chrono::steady_clock::now() < deadline) {
    engine::DispatchWebRequests();
    engine::tasks::ResumeFrame();
    // Decided before the end-of-frame resume, since that resume may finish the task. Testing done
    // afterwards would miss the last wait.
    bool counted = !end->done && log.HasPrefix("zip totalNum:");
    engine::tasks::ResumeEndOfFrame();
    if (counted) {
      ++run.waits;
    } else {
      // Pauses while a fetch is under way so the loop does not spin; counted waits go on without
      // delay.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(end->done);
  return run;
}

// The lambda captures by reference, which is sound because Run does not return before its loop has
// ended.
TaskRun UnzipFile(const fs::path& zip, const fs::path& saveDir, const std::string& password = "") {
  return Run([&](auto callback, auto progress) {
    return LZMA::unzipFile(zip.string(), saveDir.string(), password, callback, progress);
  });
}

TaskRun Unzip(const std::string& address, const fs::path& saveDir, const std::string& password = "") {
  return Run([&](auto callback, auto progress) {
    return LZMA::unzip(address, saveDir.string(), password, callback, progress);
  });
}

// unzip over a "file://" address of `bytes` written to `dir`.
TaskRun UnzipFetched(const std::vector<std::uint8_t>& bytes, const fs::path& dir, const fs::path& saveDir,
                     const std::string& password = "") {
  fs::path file = dir / "fetched.zip";
  WriteFile(file, Text(bytes));
  return Unzip("file://" + file.string(), saveDir, password);
}

// A missing folder gives an empty list, the same as an empty one. Folders end in "/" to tell them
// from files, and sorting is needed because directory iteration has no fixed order.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> items;
  if (!fs::exists(dir)) return items;
  for (auto& e : fs::recursive_directory_iterator(dir))
    items.push_back(e.path().lexically_relative(dir).string() + (e.is_directory() ? "/" : ""));
  std::sort(items.begin(), items.end());
  return items;
}

// Guards against wrong paths for nested, "\"-separated and "a/../b" names, lost
// bytes across copy blocks, and empty entries or folders going missing.
TEST(Zip, SaveZipExtractsNestedBackslashEmptyAndLargeEntries) {
  fs::path dir = ScratchDir();
  // 600000 bytes, the first half nearly incompressible and the second half highly repetitive.
  std::string big = RandomBytes(300000) + WordText(300000);
  auto bytes = ZipBytes(dir, {{"top.txt", "top"},
                              {"a/b/c/deep.txt", "deep"},
                              {"empty.txt", ""},
                              {"win\\dir\\file.txt", "win"},
                              {"onlydir/", "", Entry::Directory},
                              {"a/../inside.txt", "inside"},
                              {"big.bin", big}});
  // Neither "save" nor "here" exists yet, so the call has to create both levels.
  fs::path save = dir / "save/here";
  EXPECT_TRUE(LZMA::SaveZip(save.string(), bytes, ""));
  EXPECT_EQ(Tree(save),
            (std::vector<std::string>{"a/", "a/b/", "a/b/c/", "a/b/c/deep.txt", "big.bin", "empty.txt", "inside.txt",
                                      "onlydir/", "top.txt", "win/", "win/dir/", "win/dir/file.txt"}));
  EXPECT_EQ(ReadFile(save / "a/b/c/deep.txt"), "deep");
  EXPECT_EQ(ReadFile(save / "win/dir/file.txt"), "win");
  EXPECT_EQ(ReadFile(save / "empty.txt"), "");
  EXPECT_TRUE(ReadFile(save / "big.bin") == big);
  // A second run overwrites what the first wrote.
  WriteFile(save / "top.txt", "changed and longer");
  // The 18 bytes now in "top.txt" must shrink to 3; writing over them without truncation would
  // leave a tail.
  EXPECT_TRUE(LZMA::SaveZip(save.string(), bytes, ""));
  EXPECT_EQ(ReadFile(save / "top.txt"), "top");
}

// Guards against passwords not reaching the reader for either encryption, and
// against a wrong or missing password leaving a half-written file behind.
TEST(Zip, PasswordsOpenTraditionalAndAesEntries) {
  fs::path dir = ScratchDir();
  std::string secret = WordText(50000);
  WriteFile(dir / "src/secret.txt", secret);
  // Running zip inside "src" stores the bare name "secret.txt", which the checks below expect.
  ASSERT_EQ(RunCommand("cd " + Quote(dir / "src") + " && zip -q -P pa55word ../tool.zip secret.txt"), 0);
  const std::pair<const char*, std::vector<std::uint8_t>> archives[] = {
      {"zip command (traditional)", Bytes(ReadFile(dir / "tool.zip"))},
      {"libzip traditional", ZipBytes(dir, {{"secret.txt", secret, Entry::File, ZIP_EM_TRAD_PKWARE}}, "pa55word")},
      {"libzip AES-256", ZipBytes(dir, {{"secret.txt", secret, Entry::File, ZIP_EM_AES_256}}, "pa55word")},
  };
  for (const auto& [label, bytes] : archives) {
    SCOPED_TRACE(label);
    // An empty password stands for none given, and it must fail just as a wrong one does.
    for (const char* wrong : {"wrong", ""}) {
      fs::path save = dir / "bad";
      EXPECT_FALSE(LZMA::SaveZip(save.string(), bytes, wrong)) << wrong;
      EXPECT_FALSE(fs::exists(save / "secret.txt"));
    }
    fs::path save = dir / "good";
    EXPECT_TRUE(LZMA::SaveZip(save.string(), bytes, "pa55word"));
    EXPECT_TRUE(ReadFile(save / "secret.txt") == secret);
    // Clears the good copy so that the next archive cannot pass on a leftover file.
    fs::remove_all(save);
    TaskRun run = UnzipFetched(bytes, dir, dir / "task", "wrong");
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_FALSE(run.results[0].first);
    // The error has to name the entry that could not be read.
    EXPECT_NE(run.results[0].second.find("secret.txt"), std::string::npos) << run.results[0].second;
  }
}

// Guards against entries that write outside the target: parent steps, absolute
// names, drive prefixes, links pointing out, and folders that are links out.
TEST(Zip, EntriesLeadingOutsideAreRefusedAndWriteNothingOutside) {
  fs::path dir = ScratchDir();
  fs::path outside = dir / "outside";
  fs::create_directories(outside);
  // The entry that must be refused stands last in each list, which is why the trace below prints
  // back().name. The first list puts a harmless file ahead of it, so one bad entry is enough to
  // fail the whole archive.
  const std::vector<Entry> refused[] = {
      {{"ok.txt", "ok"}, {"../outside/evil.txt", "evil"}},
      {{"a/../../outside/evil.txt", "evil"}},
      {{"..\\outside\\evil.txt", "evil"}},
      {{(outside / "evil.txt").string(), "evil"}},
      {{"\\" + (outside / "evil.txt").string(), "evil"}},
      {{"C:/outside/evil.txt", "evil"}},
      {{"link", "../outside", Entry::Link}, {"link/evil.txt", "evil"}},
      {{"abs", (outside / "evil.txt").string(), Entry::Link}},
      {{"via/outlink/evil.txt", "evil"}},  // through a link already in the target
  };
  for (const auto& entries : refused) {
    SCOPED_TRACE(entries.back().name);
    fs::path save = dir / "save";
    // The target is rebuilt for each archive, so the link to the outside is in place and nothing
    // from the round before remains.
    fs::remove_all(save);
    fs::create_directories(save / "via");
    // "via/outlink/evil.txt" looks harmless as text. Just a look at the folders on disk shows that
    // it leads outside.
    fs::create_symlink(outside, save / "via/outlink");
    auto bytes = ZipBytes(dir, entries);
    EXPECT_FALSE(LZMA::SaveZip(save.string(), bytes, ""));
    TaskRun run = UnzipFetched(bytes, dir, save);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_FALSE(run.results[0].first);
    MakeZip(dir / "refused.zip", entries);
    run = UnzipFile(dir / "refused.zip", save);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_FALSE(run.results[0].first);
    EXPECT_EQ(Tree(outside), std::vector<std::string>{});
    // On a POSIX system "C:" is an ordinary folder name, so a drive path taken literally could
    // turn up in the working directory.
    EXPECT_FALSE(fs::exists(fs::path("C:")));
  }
  // Entries that stay inside are fine: a link within the target is kept as a
  // plain file holding its target.
  fs::path save = dir / "fine";
  EXPECT_TRUE(
      LZMA::SaveZip(save.string(), ZipBytes(dir, {{"x/inner.txt", "in"}, {"x/link", "inner.txt", Entry::Link}}), ""));
  EXPECT_EQ(ReadFile(save / "x/link"), "inner.txt");
  EXPECT_FALSE(fs::is_symlink(save / "x/link"));
}

// Guards against damaged archives passing as success, and against the file that
// was being written when the damage struck staying behind.
TEST(Zip, TruncatedOrCorruptArchivesFailAndKeepEarlierFiles) {
  fs::path dir = ScratchDir();
  std::string payload = RandomBytes(100000);
  // "second.bin" is stored uncompressed so that the search below can find its payload in the
  // archive.
  auto good = ZipBytes(dir, {{"first.txt", "first"}, {"second.bin", payload, Entry::File, ZIP_EM_NONE, true}});

  // A zip file has its directory of entries at the end, so cutting off the second half leaves
  // nothing to list.
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  EXPECT_FALSE(LZMA::SaveZip((dir / "t").string(), truncated, ""));
  EXPECT_FALSE(LZMA::SaveZip((dir / "t").string(), Bytes("not a zip archive at all"), ""));
  WriteFile(dir / "truncated.zip", Text(truncated));
  for (const fs::path& source : {dir / "truncated.zip", dir / "missing.zip"}) {
    TaskRun run = UnzipFile(source, dir / "t");
    ASSERT_EQ(run.results.size(), 1u) << source;
    EXPECT_FALSE(run.results[0].first);
    // When the archive cannot be opened the error names the archive itself; a damaged entry is
    // named by its own name further down.
    EXPECT_NE(run.results[0].second.find(source.string()), std::string::npos) << run.results[0].second;
    EXPECT_TRUE(run.progress.empty());
  }
  EXPECT_EQ(Tree(dir / "t"), std::vector<std::string>{});

  std::vector<std::uint8_t> corrupt = good;
  std::string archive = Text(corrupt);
  std::size_t at = archive.find(payload.substr(50000, 64));
  ASSERT_NE(at, std::string::npos);
  // Inverting one payload byte leaves the archive's structure intact. The archive opens and the
  // first entry extracts, and the fault shows when the second entry's data fails its checksum.
  corrupt[at] ^= 0xFF;
  EXPECT_FALSE(LZMA::SaveZip((dir / "c").string(), corrupt, ""));
  EXPECT_EQ(Tree(dir / "c"), std::vector<std::string>{"first.txt"});
  WriteFile(dir / "corrupt.zip", Text(corrupt));
  TaskRun run = UnzipFile(dir / "corrupt.zip", dir / "c2");
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_FALSE(run.results[0].first);
  EXPECT_NE(run.results[0].second.find("second.bin"), std::string::npos) << run.results[0].second;
  // Progress is reported for a finished file, so the damaged second entry adds no call, while the
  // total still says 2.
  EXPECT_EQ(run.progress, (std::vector<Progress>{{"first.txt", 1, 2}}));
  EXPECT_EQ(Tree(dir / "c2"), std::vector<std::string>{"first.txt"});
}

// Guards against the frame pacing and progress counts of the two tasks drifting.
TEST(Zip, TasksPaceFramesAndReportProgress) {
  fs::path dir = ScratchDir();
  std::vector<Entry> entries;
  for (int i = 1; i <= 120; ++i) entries.push_back({fmt::format("f{}.txt", i), std::to_string(i)});
  MakeZip(dir / "many.zip", entries);

  // Run opens a capture of its own inside this one, so the log checks below rely on nested
  // captures both receiving the lines.
  testsupport::LogCapture log;
  TaskRun file = UnzipFile(dir / "many.zip", dir / "file");
  // The file task reports each of the 120 files but waits just five times. Waits and progress
  // calls are paced separately here, so a change to either needs its own look.
  EXPECT_EQ(file.waits, 5);
  ASSERT_EQ(file.progress.size(), 120u);
  for (int i = 1; i <= 120; ++i) EXPECT_EQ(file.progress[i - 1], (Progress{fmt::format("f{}.txt", i), i, 120}));
  EXPECT_EQ(file.results, (std::vector<std::pair<bool, std::string>>{{true, ""}}));
  EXPECT_EQ(ReadFile(dir / "file/f120.txt"), "120");
  EXPECT_THAT(log.Texts(), ::testing::Contains("zip totalNum:120"));
  EXPECT_THAT(log.Texts(), ::testing::Contains((dir / "file").string()));

  testsupport::TestHttpServer server;
  server.Serve("/many.zip", {ReadFile(dir / "many.zip")});
  TaskRun fetched = Unzip(server.Url("/many.zip"), dir / "fetched");
  // The fetching task reports at entries 1, 51 and 101, which are 50 apart, and the three waits
  // match those three reports.
  EXPECT_EQ(fetched.waits, 3);
  EXPECT_EQ(fetched.progress,
            (std::vector<Progress>{{"f1.txt", 1, 120}, {"f51.txt", 51, 120}, {"f101.txt", 101, 120}}));
  EXPECT_EQ(fetched.results, (std::vector<std::pair<bool, std::string>>{{true, ""}}));
  EXPECT_EQ(Tree(dir / "fetched").size(), 120u);
  engine::ShutdownWebRequests();
}

// Guards against directory entries being counted as files, or created by the
// fetching task, which skips them.
TEST(Zip, DirectoryEntriesAreCreatedOnlyByTheFileTask) {
  fs::path dir = ScratchDir();
  // The folder comes first on purpose: that is the position at which the fetching task would make
  // its first report.
  std::vector<Entry> entries = {{"emptydir/", "", Entry::Directory}, {"d/f.txt", "f"}, {"d/g.txt", "g"}};
  MakeZip(dir / "dirs.zip", entries);
  TaskRun file = UnzipFile(dir / "dirs.zip", dir / "file");
  EXPECT_EQ(Tree(dir / "file"), (std::vector<std::string>{"d/", "d/f.txt", "d/g.txt", "emptydir/"}));
  // The total counts all three entries while the running number counts files, so progress ends at
  // 2 of 3.
  EXPECT_EQ(file.progress, (std::vector<Progress>{{"d/f.txt", 1, 3}, {"d/g.txt", 2, 3}}));
  TaskRun bytes = Unzip("file://" + (dir / "dirs.zip").string(), dir / "bytes");
  EXPECT_EQ(Tree(dir / "bytes"), (std::vector<std::string>{"d/", "d/f.txt", "d/g.txt"}));
  EXPECT_TRUE(bytes.progress.empty());  // the marked first entry was a directory
  EXPECT_EQ(bytes.results, (std::vector<std::pair<bool, std::string>>{{true, ""}}));
}

// Guards against an empty fetch failing, a failed fetch passing as an empty
// archive, and starting without callbacks.
TEST(Zip, EmptyFetchIsAnEmptyArchiveAndFailedFetchIsAnError) {
  fs::path dir = ScratchDir();
  testsupport::TestHttpServer server;
  server.Serve("/empty.zip", {""});
  // The 404 reply carries a body, so success cannot be judged by whether data arrived.
  server.Serve("/gone.zip", {"not here", 404});
  testsupport::LogCapture log;
  TaskRun run = Unzip(server.Url("/empty.zip"), dir / "empty");
  EXPECT_EQ(run.results, (std::vector<std::pair<bool, std::string>>{{true, ""}}));
  EXPECT_EQ(run.waits, 0);
  EXPECT_THAT(log.Texts(), ::testing::Contains("zip totalNum:0"));
  // The target folder is created even when there is nothing to put in it.
  EXPECT_TRUE(fs::is_directory(dir / "empty"));
  EXPECT_TRUE(LZMA::SaveZip((dir / "empty2").string(), {}, ""));

  run = Unzip(server.Url("/gone.zip"), dir / "gone");
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_FALSE(run.results[0].first);
  // The address is part of the fixed prefix; the reason after the colon is left open.
  EXPECT_EQ(run.results[0].second.rfind("failed to fetch '" + server.Url("/gone.zip") + "': ", 0), 0u)
      << run.results[0].second;
  // A failed fetch must end the task before the target folder is made.
  EXPECT_FALSE(fs::exists(dir / "gone"));
  engine::ShutdownWebRequests();

  // One call lacks the callback and the other the progress function. The exception has to come
  // from the call itself, without the task being started, as a missing callback could not report
  // the error.
  auto progress = [](const std::string&, int, int) {};
  auto callback = [](bool, const std::string&) {};
  EXPECT_THROW(LZMA::unzipFile("x.zip", dir.string(), "", nullptr, progress), std::invalid_argument);
  EXPECT_THROW(LZMA::unzip("file:///x.zip", dir.string(), "", callback, nullptr), std::invalid_argument);
}

}  // namespace
