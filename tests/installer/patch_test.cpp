#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include "installer/manifest.h"
#include "installer/patch_applier.h"
#include "installer/patch_list.h"
#include "installer/patch_maker.h"

#include "support/files.h"
#include "support/peak_rss.h"
#include "support/random_bytes.h"
#include "util/digest.h"
#include "util/mapped_file.h"

namespace {

namespace fs = std::filesystem;
using namespace installer;

using testsupport::ReadFile;
using testsupport::WriteFile;

std::string Md5(std::string_view bytes) { return util::HexDigest(util::DigestKind::Md5, bytes); }

// Rewrites `n` scattered 4 KiB regions of `s`.
std::string Scatter(std::string s, int n, std::uint64_t seed) {
  for (int i = 0; i < n; ++i) {
    std::size_t at = (s.size() / static_cast<std::size_t>(n)) * static_cast<std::size_t>(i);
    std::string fresh =
        testsupport::RandomBytes(std::min<std::size_t>(4096, s.size() - at), seed + static_cast<std::uint64_t>(i));
    s.replace(at, fresh.size(), fresh);
  }
  return s;
}

// The running test's fresh scratch folder, removed after it (some hold 64 MiB files).
struct Scratch {
  std::string dir = testsupport::ScratchDir();
  ~Scratch() { fs::remove_all(dir); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

// Applies the patch file `patch` of the scratch folder to `base` (written there as
// "base.in" and mapped, as the installer maps its copy) into "out".
bool Apply(const Scratch& s, const std::string& base, const std::string& patch, std::int64_t size, std::string_view md5,
           std::string* error) {
  WriteFile(s.Path("base.in"), base);
  util::MappedFile mapped(s.Path("base.in"));
  engine::Status applied = ApplyPatch(mapped, s.Path(patch), s.Path("out"), size, md5);
  *error = applied.message();
  return applied.ok();
}

// Guards against patches that do not rebuild their target exactly, whatever changed
// between the two files, and against patches that are no smaller than the change.
TEST(Patch, RoundTrips) {
  const std::string base = testsupport::RandomBytes(1 << 20, 1);
  struct Case {
    const char* what;
    std::string base, target;
    double maxShare;  // the patch's size as a share of the target's at most
  } cases[] = {
      {"grew", base, base + testsupport::RandomBytes(64 << 10, 2), 0.08},
      {"shrank", base, base.substr(100 << 10, 600 << 10), 0.02},
      {"rewritten entirely", base, testsupport::RandomBytes(1 << 20, 3), 1.01},
      {"moved blocks", base, base.substr(512 << 10) + base.substr(0, 512 << 10), 0.02},
      {"scattered changes and an insertion", base,
       Scatter(base, 32, 7).insert(300 << 10, testsupport::RandomBytes(64 << 10, 8)), 0.25},
      {"empty target", base, "", 1.0},
      {"empty base", "", testsupport::RandomBytes(1000, 4), 1.1},
      {"both empty", "", "", 1.0},
  };
  Scratch s;
  for (const Case& c : cases) {
    std::string patch = MakePatch(c.base, c.target, 19);
    EXPECT_LE(static_cast<double>(patch.size()), c.maxShare * static_cast<double>(c.target.size()) + 64) << c.what;
    WriteFile(s.Path("p"), patch);
    std::string error;
    ASSERT_TRUE(Apply(s, c.base, "p", static_cast<std::int64_t>(c.target.size()), Md5(c.target), &error))
        << c.what << ": " << error;
    EXPECT_TRUE(ReadFile(s.Path("out")) == c.target) << c.what;
  }
}

// Guards against a patch that is broken, meant for another base or size, or carries
// more than one frame being installed, or leaving its output behind.
TEST(Patch, RefusesWhatDoesNotVerify) {
  const std::string base = testsupport::RandomBytes(256 << 10, 11), target = Scatter(base, 8, 12);
  const std::string good = MakePatch(base, target, 3);
  std::string corrupt = good;
  for (std::size_t i = 40; i < corrupt.size(); i += 97) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  struct Case {
    const char* what;
    std::string base, patch;
    std::int64_t size;
    std::string md5;
  } cases[] = {
      {"corrupt bytes", base, corrupt, static_cast<std::int64_t>(target.size()), Md5(target)},
      {"cut short", base, good.substr(0, good.size() / 2), static_cast<std::int64_t>(target.size()), Md5(target)},
      {"another base", testsupport::RandomBytes(256 << 10, 13), good, static_cast<std::int64_t>(target.size()),
       Md5(target)},
      {"another size", base, good, static_cast<std::int64_t>(target.size()) + 1, Md5(target)},
      {"another digest", base, good, static_cast<std::int64_t>(target.size()), Md5("other")},
      {"two frames", base, good + good, static_cast<std::int64_t>(target.size()), Md5(target)},
      {"empty", base, "", static_cast<std::int64_t>(target.size()), Md5(target)},
      {"no zstd frame", base, "not a patch at all", static_cast<std::int64_t>(target.size()), Md5(target)},
  };
  Scratch s;
  for (const Case& c : cases) {
    WriteFile(s.Path("p"), c.patch);
    std::string error;
    EXPECT_FALSE(Apply(s, c.base, "p", c.size, c.md5, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_FALSE(fs::exists(s.Path("out"))) << c.what;
  }
  std::string error;
  EXPECT_FALSE(Apply(s, base, "missing", 1, Md5(target), &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// Writes `base` and `target` into the scratch folder and makes the zstd tool's
// patch-from patch between them as "p"; false when the tool fails.
bool ToolPatch(const Scratch& s, const std::string& base, const std::string& target) {
  WriteFile(s.Path("base"), base);
  WriteFile(s.Path("target"), target);
  std::string command = "zstd -q -f -19 --long=27 --patch-from=" + s.Path("base") + " " + s.Path("target") + " -o " +
                        s.Path("p") + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Guards against the applier reading only what our own maker writes: a patch made by
// the zstd tool in its patch-from mode applies too.
TEST(Patch, AppliesTheZstdToolsPatches) {
  Scratch s;
  std::string base = testsupport::RandomBytes(1 << 20, 31), target = Scatter(base, 16, 32);
  ASSERT_TRUE(ToolPatch(s, base, target));
  std::string error;
  EXPECT_TRUE(Apply(s, base, "p", static_cast<std::int64_t>(target.size()), Md5(target), &error)) << error;
  EXPECT_TRUE(ReadFile(s.Path("out")) == target);
}

// Guards against patches of large files growing far past the zstd tool's: its
// patch-from mode at level 19 runs multi-threaded, and the single-threaded path
// finds fewer matches once the files pass 32 MiB (1.14 times the bytes at 40 MiB,
// 5.3 times at 64 MiB, no patch at all past 96 MiB).
TEST(Patch, LargeFilesPatchAsSmallAsTheZstdTools) {
  Scratch s;
  std::string base = testsupport::RandomBytes(std::size_t{40} << 20, 51), target = Scatter(base, 300, 52);
  ASSERT_TRUE(ToolPatch(s, base, target));
  std::size_t tool = fs::file_size(s.Path("p"));
  std::string patch = MakePatch(base, target, 19);
  EXPECT_LE(static_cast<double>(patch.size()), 1.05 * static_cast<double>(tool)) << "the tool's is " << tool;
  WriteFile(s.Path("p"), patch);
  std::string error;
  EXPECT_TRUE(Apply(s, base, "p", static_cast<std::int64_t>(target.size()), Md5(target), &error)) << error;
}

// Guards against a patch refused for the case of a manifest's digest: "files.txt" may
// write its MD5s in upper case, which the whole-file check accepts as well.
TEST(Patch, ResultDigestComparedWithoutCase) {
  Scratch s;
  std::string base = testsupport::RandomBytes(64 << 10, 41), target = Scatter(base, 4, 42);
  ASSERT_TRUE(ToolPatch(s, base, target));
  std::string upper = Md5(target), error;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_TRUE(Apply(s, base, "p", static_cast<std::int64_t>(target.size()), upper, &error)) << error;
}

using testsupport::PeakRssKiB;
using testsupport::ResetPeakRss;

// Guards against the applier holding the patch or its output whole in memory, or a
// decode buffer the size of the file beside the output (eight patches applied at
// once then took more than 512 MB): a 64 MiB file is rebuilt from a mapped base
// while the peak resident size grows by less than half the file, base pages
// included.
TEST(Patch, LargeFileWithBoundedMemory) {
  constexpr std::size_t kSize = std::size_t{64} << 20;
  Scratch s;
  std::string patchPath = s.Path("big.patch"), basePath = s.Path("big.base");
  std::string md5;
  {
    std::string base = testsupport::RandomBytes(kSize, 21);
    std::string target = Scatter(base, 64, 22);
    target.insert(kSize / 3, testsupport::RandomBytes(64 << 10, 23));
    md5 = Md5(target);
    WriteFile(basePath, base);
    WriteFile(patchPath, MakePatch(base, target, 1));
  }
  util::MappedFile base(basePath);
  ResetPeakRss();
  long before = PeakRssKiB();
  engine::Status applied =
      ApplyPatch(base, patchPath, s.Path("big.out"), static_cast<std::int64_t>(kSize + (64 << 10)), md5);
  ASSERT_TRUE(applied.ok()) << applied.message();
  long grown = PeakRssKiB() - before;
  EXPECT_LT(grown, static_cast<long>(kSize >> 11)) << "peak grew by " << grown << " KiB";
  EXPECT_EQ(fs::file_size(s.Path("big.out")), kSize + (64 << 10));
}

// Guards against patches.txt lines that could name files outside the data directory
// or be half read, and against the list mixing up bases.
TEST(PatchList, ParsesAndRefuses) {
  PatchEntry a{"a.ab", "11", PatchFileName("a.ab", "11"), "p1", 10};
  PatchEntry b{"a.ab", "22", PatchFileName("a.ab", "22"), "p2", 20};
  std::string lineB = PatchLine(b);
  PatchList list = ParsePatchesTxt(PatchLine(a) + "\r\n" + lineB.substr(0, lineB.size() - 1) + "|extra\n");
  ASSERT_TRUE(list.status.ok()) << list.status.message();
  ASSERT_NE(list.Find("a.ab", "22"), nullptr);
  EXPECT_EQ(list.Find("a.ab", "22")->patchName, "a.ab.22.patch");
  EXPECT_EQ(list.Find("a.ab", "11")->patchSize, 10);
  EXPECT_EQ(list.Find("a.ab", "33"), nullptr);
  EXPECT_TRUE(ParsePatchesTxt(std::nullopt).status.ok());
  // A base digest is found whatever the case of its letters, on either side.
  PatchList mixed = ParsePatchesTxt("c.ab|ABcd|c.ab.abcd.patch|p3|5\n");
  ASSERT_TRUE(mixed.status.ok()) << mixed.status.message();
  EXPECT_NE(mixed.Find("c.ab", "abcd"), nullptr);
  EXPECT_NE(mixed.Find("c.ab", "ABCD"), nullptr);
  // Every resource name has a patch name that fits; one the device cannot store
  // costs only its own line.
  const std::string longest(installer::kMaxFileNameBytes, 'n');
  EXPECT_LE(PatchFileName(longest, std::string(32, 'f')).size(), installer::kMaxFileNameBytes);
  PatchList tooLong = ParsePatchesTxt(PatchLine(a) + "c.ab|11|" + std::string(300, 'p') + "|m|1\n");
  ASSERT_TRUE(tooLong.status.ok()) << tooLong.status.message();
  EXPECT_NE(tooLong.Find("a.ab", "11"), nullptr);
  EXPECT_EQ(tooLong.Find("c.ab", "11"), nullptr);

  for (const char* bad :
       {"a.ab|11|p|m", "../a|11|p|m|1", "a.ab|11|../p|m|1", "a.ab|11|p|m|-1", "a.ab|11|p|m|x", "a.ab|11|sub/p|m|1"}) {
    PatchList r = ParsePatchesTxt(PatchLine(a) + bad + "\n");
    EXPECT_FALSE(r.status.ok()) << bad;
    EXPECT_EQ(r.badLine, 2u) << bad;
    EXPECT_TRUE(r.patches.empty()) << bad;
  }
}

}  // namespace
