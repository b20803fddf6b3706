// Frame-scheduled reads of many mid-sized bundles: 1,000 bundles of about 190 KiB
// on disk (each a text asset of 640 KiB) requested through
// ResourceManager.LoadAsync in a frame loop paced at 30 frames a second, next to
// the immediate loader on the same bundles (goal: within 1.2 times its time) and
// to reading the files whole. Prints the frames the load took and its longest.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "app/world.h"
#include "bench/resources/resource_manager_run.h"
#include "bench/smoke.h"
#include "boot/game_manager.h"
#include "engine/bundles/bundle.h"
#include "engine/bundles/bundle_format.h"
#include "engine/bundles/bundle_manifest.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/platform/device.h"
#include "resources/resource_manager.h"
#include "util/helper_manager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using resources::ResourceManager;

// The same count drives the writing, all three timed loads and the exit test of the frame loop.
const int kBundles = bench::Sized(1000, 20);

// File name on disk. The manifest keys and the LoadAssetBundle calls go through it too, so the
// three always agree.
std::string File(const std::string& name) { return util::HelperManager::md5hexdigest(name) + ".ab"; }
// Name(7) gives "ui_r7", which LoadAsync later asks for as "ui_r7/t".
std::string Name(int i) {
  std::string name = "ui_r";
  name += std::to_string(i);
  return name;
}
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Words drawn at random: text that deflates to about a fifth.
std::string Text(std::mt19937& random, std::size_t bytes) {
  static const char* const words[] = {"alpha", "bravo", "castle", "dragon",  "ember", "forest", "golem", "harbor",
                                      "iron",  "jade",  "knight", "lantern", "moss",  "north",  "onyx",  "prism"};
  std::string text;
  // Each round adds at most 11 bytes (a 7-letter word, 3 digits, a space), so the text can end up
  // to 10 bytes over the size asked for.
  while (text.size() < bytes) {
    text += words[random() % 16];
    text += std::to_string(random() % 1000);
    text += ' ';
  }
  return text;
}

// Scratch directory named after the process id, so parallel runs do not share one. It is filled on
// construction and removed on destruction.
struct DataDir {
  std::string path = (fs::temp_directory_path() / ("conch_bundle_read_bench_" + std::to_string(getpid()))).string();
  std::size_t fileBytes = 0;
  DataDir() {
    fs::remove_all(path);
    fs::create_directories(path);
    resources_bench::UseDataDir(path);
    // The fixed seed makes each run write the same texts, while the shared generator keeps the
    // bundles different from one another.
    std::mt19937 random(7);
    std::map<std::string, engine::AssetBundleManifest::BundleInfo> bundles;
    for (int i = 0; i < kBundles; ++i) {
      engine::BundleContents b;
      b.name = Name(i);
      b.assets.push_back({"t", engine::AssetType::TextAsset, Text(random, 640 << 10)});
      const std::string file = path + "/" + File(b.name);
      engine::WriteBundleFile(b, file);
      fileBytes += fs::file_size(file);
      // An empty entry lists no dependencies, so a request concerns one bundle file only.
      bundles[File(b.name)] = {};
    }
    engine::BundleContents world;
    world.name = "ABWorld";
    world.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest,
                            engine::AssetBundleManifest(bundles).Serialize()});
    engine::WriteBundleFile(world, path + "/ABWorld");
  }
  ~DataDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

using resources_bench::NewManager;
using resources_bench::TearDown;

}  // namespace

int main() {
  app::World world;
  DataDir dir;

  auto began = Clock::now();
  for (int i = 0; i < kBundles; ++i) {
    std::ifstream in(dir.path + "/" + File(Name(i)), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable file yields no bytes; stopping here keeps it from passing as a fast read.
    if (bytes.empty()) return 1;
  }
  const double readFiles = Seconds(began);

  ResourceManager* rm = NewManager();
  // The clock starts after NewManager, so Init stays out of this time, as it does in the scheduled
  // run.
  began = Clock::now();
  for (int i = 0; i < kBundles; ++i)
    if (!rm->LoadAssetBundle(File(Name(i)))) return 1;
  const double immediate = Seconds(began);
  // Drops the loaded bundles, so the scheduled run does not find them in memory. The old manager
  // goes with its scene.
  TearDown();

  rm = NewManager();
  int called = 0;
  constexpr auto kFrame = std::chrono::microseconds(33333);
  double longest = 0;
  int frames = 0;
  began = Clock::now();
  for (int i = 0; i < kBundles; ++i) rm->LoadAsync(Name(i) + "/t", [&](const std::string&) { ++called; });
  // The frame cap ends the loop even if a callback never comes, after about 56 minutes at this
  // pace.
  while (called < kBundles && frames < 100000) {
    const auto frame = Clock::now();
    engine::Application::RunFrame(1.0 / 30);
    // Taken before the sleep, so it holds the frame's work alone.
    longest = std::max(longest, Seconds(frame) * 1e3);
    ++frames;
    // The deadline counts from the frame's start: 10 ms of work leaves about 23 ms of sleep, and a
    // frame that overruns goes straight on to the next.
    std::this_thread::sleep_until(frame + kFrame);
  }
  // Includes the sleeps, so the ratio below compares paced wall time with unpaced work.
  const double scheduled = Seconds(began);
  TearDown();

  std::printf("%d bundles, %.0f KiB each on disk\n", kBundles, static_cast<double>(dir.fileBytes) / kBundles / 1024);
  std::printf("%-28s %10s\n", "load", "seconds");
  std::printf("%-28s %10.3f  (%d frames at 30/s, longest %.1f ms)\n", "LoadAsync, frame-scheduled", scheduled, frames,
              longest);
  std::printf("%-28s %10.3f\n", "LoadAssetBundle, at once", immediate);
  std::printf("%-28s %10.3f\n", "reading the files whole", readFiles);
  std::printf("ratio frame-scheduled / at once: %.2f (goal: at most 1.2)\n", scheduled / immediate);
  return 0;
}
