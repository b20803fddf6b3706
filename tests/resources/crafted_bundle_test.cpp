// Crafted bundle files, each read in a child process of its own so that a crash
// shows as a signal and the child's peak memory can be read from wait4.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/assets/bundle.h"
#include "engine/assets/scene_loading.h"
#include "resource_fixture.h"
#include "support/files.h"

namespace {

using engine::AssetBundle;
using engine::AssetType;

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct ChildRun {
  bool exited = false;  // false: killed by a signal
  bool passed = false;  // the body answered true
  long peakKiB = 0;
};

// Runs `body` in a forked child and reports how it ended and its peak resident size.
ChildRun RunInChild(const std::function<bool()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status), WIFEXITED(status) && WEXITSTATUS(status) == 0, usage.ru_maxrss};
}

std::string Nested(std::size_t levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string out;
  out.reserve(levels * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < levels; ++i) out += open;
  out += inner;
  for (std::size_t i = 0; i < levels; ++i) out += close;
  return out;
}

std::string Index(const std::string& assets) {
  return R"({"format":"conch-bundle","version":1,"name":"crafted","assets":[)" + assets + "]}";
}

// A zip of the given entries, each either bytes or a file of zeros of a size
// (sparse on disk, compressed as it is read, so no test buffer holds it).
struct Entry {
  std::string name;
  std::string bytes;
  std::size_t zeros = 0;
};

void WriteZip(const std::string& path, const std::vector<Entry>& entries, const std::string& scratch) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    zip_source_t* src = nullptr;
    if (e.zeros) {
      std::string file = scratch + "/zeros" + std::to_string(i);
      int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(e.zeros)), 0);
      ::close(fd);
      src = zip_source_file(z, file.c_str(), 0, -1);
    } else {
      src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
    }
    ASSERT_TRUE(src);
    ASSERT_GE(zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Rewrites the uncompressed size that the local and the central header of
// `entry` declare.
void ClaimSize(const std::string& path, const std::string& entry, std::uint32_t size) {
  std::string bytes = testsupport::ReadFile(path);
  auto patch = [&](const char* signature, std::size_t nameLengthAt, std::size_t nameAt, std::size_t sizeAt) {
    for (std::size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 1, 4)) {
      auto u16 = [&](std::size_t o) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + o])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + o + 1])) << 8;
      };
      if (u16(nameLengthAt) != entry.size() || bytes.compare(at + nameAt, entry.size(), entry) != 0) continue;
      for (int b = 0; b < 4; ++b) bytes[at + sizeAt + b] = static_cast<char>(size >> (8 * b));
      return true;
    }
    return false;
  };
  ASSERT_TRUE(patch("PK\x03\x04", 26, 30, 22));
  ASSERT_TRUE(patch("PK\x01\x02", 28, 46, 24));
  testsupport::WriteFile(path, bytes);
}

class CraftedBundle : public restest::ResourceTest {};

// Guards against crafted bundles crashing the process (deep nesting walked or
// copied by recursion), making it hold far more memory than the file declares
// (an entry zero-filled at its claimed size, a payload held twice, a huge or
// deeply nested index built whole), or being refused without the reason.
TEST_F(CraftedBundle, RefusedWithTheirReasonInBoundedMemory) {
  const std::string deepPrefab =
      Nested(100000, R"({"name":"n","children":[)", R"({"name":"leaf"})", "]}");
  const std::string deepScene =
      R"({"roots":[)" + Nested(100000, R"({"name":"n","children":[)", R"({"name":"leaf"})", "]}") + "]}";
  const std::string deepManifest = R"({"bundles":{"a.ab":{"dependencies":)" + Nested(1000000, "[", "", "]") + "}}}";
  const std::size_t zeros = 400 * kMiB;

  struct Case {
    const char* what;
    std::function<void(const std::string& file)> write;
    std::function<bool(restest::ResourceTest& t, const std::string& file)> read;
    std::string reason;  // logged; empty: the read succeeds
    std::size_t maxGrowthMiB;
  };
  auto loadAsset = [](const char* name, AssetType type) {
    return [=](restest::ResourceTest&, const std::string& file) {
      AssetBundle* b = AssetBundle::LoadFromFile(file);
      return b && !b->LoadAsset(name, type);
    };
  };
  auto loadBundle = [](restest::ResourceTest&, const std::string& file) { return !AssetBundle::LoadFromFile(file); };
  const std::string root = this->root;
  const Case cases[] = {
      {"deep prefab",
       [&](const std::string& f) {
         WriteZip(f, {{"bundle.json", Index(R"({"name":"deep","type":"GameObject","entry":"a/0"})")}, {"a/0", deepPrefab}},
                  root);
       },
       loadAsset("deep", AssetType::GameObject), "JSON nested deeper than 256 levels", 64},
      {"deep scene",
       [&](const std::string& f) {
         WriteZip(f,
                  {{"bundle.json", R"({"format":"conch-bundle","version":1,"name":"crafted","scenes":[{"name":"Deep","entry":"s/0"}]})"},
                   {"s/0", deepScene}},
                  root);
       },
       [](restest::ResourceTest&, const std::string& file) {
         return AssetBundle::LoadFromFile(file) &&
                !engine::SceneLoader::LoadSceneAsync("Deep", engine::LoadSceneMode::Additive);
       },
       "JSON nested deeper than 256 levels", 64},
      {"deep manifest",
       [&](const std::string& f) {
         WriteZip(f,
                  {{"bundle.json", Index(R"({"name":"AssetBundleManifest","type":"AssetBundleManifest","entry":"a/0"})")},
                   {"a/0", deepManifest}},
                  root);
       },
       [](restest::ResourceTest& t, const std::string&) { return !t.AddManager(true)->manifest(); },
       "JSON nested deeper than 256 levels", 64},
      {"entry claiming 1e9 bytes",
       [&](const std::string& f) {
         WriteZip(f, {{"bundle.json", Index(R"({"name":"t","type":"TextAsset","entry":"a/0"})")},
                      {"a/0", std::string(1000, 'x')}},
                  root);
         ClaimSize(f, "a/0", 1000000000u);
       },
       loadBundle, "entry 'a/0' claims more bytes than its data holds", 64},
      {"payload of 400 MiB zeros",
       [&](const std::string& f) {
         WriteZip(f, {{"bundle.json", Index(R"({"name":"t","type":"TextAsset","entry":"a/0"})")}, {"a/0", "", zeros}},
                  root);
       },
       [&](restest::ResourceTest&, const std::string& file) {
         AssetBundle* b = AssetBundle::LoadFromFile(file);
         auto* text = b ? dynamic_cast<engine::TextAsset*>(b->LoadAsset("t", AssetType::TextAsset)) : nullptr;
         return text && text->bytes.size() == zeros;
       },
       "", 400 + 96},
      {"index of 300 MiB", [&](const std::string& f) { WriteZip(f, {{"bundle.json", "", 300 * kMiB}}, root); },
       loadBundle, "entry 'bundle.json' is too large", 256},
      {"index nested 4 million deep",
       [&](const std::string& f) { WriteZip(f, {{"bundle.json", Index(std::string(4000000, '['))}}, root); },
       loadBundle, "index is not valid JSON: JSON nested deeper than 256 levels", 256},
  };

  const long baseKiB = RunInChild([] { return true; }).peakKiB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The manifest bundle is found by name in the data directory.
    std::string file = data + "/ABWorld";
    c.write(file);
    ChildRun run = RunInChild([&] {
      bool ok = c.read(*this, file) && (c.reason.empty() || Logged(c.reason));
      if (!ok) std::fprintf(stderr, "%s: last log line: %s\n", c.what, Logs().empty() ? "" : Logs().back().c_str());
      return ok;
    });
    EXPECT_TRUE(run.exited) << "the child was killed by a signal";
    EXPECT_TRUE(run.passed);
    long growthMiB = (run.peakKiB - baseKiB) / 1024;
    EXPECT_LT(growthMiB, static_cast<long>(c.maxGrowthMiB)) << "peak grew by " << growthMiB << " MiB";
  }
}

}  // namespace
