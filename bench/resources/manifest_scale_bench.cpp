// Bundle loading against large manifests:
// - a chain of 8,000 bundles (each needs the next; only the manifest bundle is on
//   disk): one immediate LoadAssetBundle of its head, its time and the heap it
//   leaves held (goal: under 0.1 s and 50 MB), next to reading the manifest
//   (ResourceManager.Init); and the frame-scheduled load of a 4,000 chain (what
//   LoadAsync runs for a request; these files are absent): its time and its
//   longest frame;
// - 5,000 small bundles in 5 layers of 1,000, each needing 3 of the next layer:
//   LoadAsync of 100 top bundles, frames run back to back, next to the immediate
//   loader on the same 100 (goal: within 1.5 times), and the longest frame while
//   LoadAsync brings in all 1,000 top bundles (goal: at most 50 ms).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/world.h"
#include "bench/resources/resource_manager_run.h"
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

std::string File(const std::string& name) { return util::HelperManager::md5hexdigest(name) + ".ab"; }

// `prefix` followed by the numbers, joined by "_".
std::string Named(std::string prefix, int a, int b = -1) {
  prefix += std::to_string(a);
  if (b >= 0) {
    prefix += '_';
    prefix += std::to_string(b);
  }
  return prefix;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double HeapMiB() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

// A data directory of its own, removed at the end.
struct DataDir {
  std::string path;
  explicit DataDir(const std::string& name) {
    path = (fs::temp_directory_path() / Named("conch_manifest_bench_" + name + "_", getpid())).string();
    fs::remove_all(path);
    fs::create_directories(path);
    resources_bench::UseDataDir(path);
  }
  ~DataDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void WriteManifest(const std::map<std::string, engine::AssetBundleManifest::BundleInfo>& bundles) const {
    engine::BundleContents world;
    world.name = "ABWorld";
    world.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest,
                            engine::AssetBundleManifest(bundles).Serialize()});
    engine::WriteBundleFile(world, path + "/ABWorld");
  }
};

using resources_bench::NewManager;
using resources_bench::TearDown;

struct FrameRun {
  double seconds = 0;
  double longestFrameMs = 0;
  int frames = 0;
};

// Calls `start` and then runs frames back to back until `done`, timing each
// (the call counts as part of the first frame).
FrameRun RunFrames(const std::function<void()>& start, const std::function<bool()>& done) {
  FrameRun run;
  const auto began = Clock::now();
  start();
  run.longestFrameMs = Seconds(began) * 1e3;
  while (!done() && run.frames < 100000) {
    const auto frame = Clock::now();
    engine::Application::RunFrame(1.0 / 30);
    run.longestFrameMs = std::max(run.longestFrameMs, Seconds(frame) * 1e3);
    ++run.frames;
  }
  run.seconds = Seconds(began);
  return run;
}

void Chain() {
  app::World world;
  DataDir dir("chain");
  constexpr int kChain = 8000;
  std::map<std::string, engine::AssetBundleManifest::BundleInfo> bundles;
  for (int i = 0; i < kChain; ++i) {
    auto& info = bundles[File(Named("c", i))];
    if (i + 1 < kChain) info.dependencies.push_back(File(Named("c", i + 1)));
  }
  dir.WriteManifest(bundles);

  auto began = Clock::now();
  ResourceManager* rm = NewManager();
  const double init = Seconds(began);
  const double heapBefore = HeapMiB();
  began = Clock::now();
  rm->LoadAssetBundle(File("c0"));
  const double load = Seconds(began);
  const double held = HeapMiB() - heapBefore;
  std::printf("chain of %d, LoadAssetBundle: %.3f s, heap held %.1f MiB (reading the manifest: %.3f s)\n", kChain, load,
              held, init);
  TearDown();

  rm = NewManager();
  bool called = false;
  const FrameRun run = RunFrames(
      [&] {
        rm->StartTask(rm->LoadABAsync(
            File("c4000"), [&](const std::string&) { called = true; }, ""));
      },
      [&] { return called; });
  std::printf("chain of %d, LoadAsync: %.3f s over %d frames, longest frame %.1f ms\n", kChain - 4000, run.seconds,
              run.frames, run.longestFrameMs);
  TearDown();
}

void Layers() {
  app::World world;
  DataDir dir("layers");
  constexpr int kLayers = 5, kPerLayer = 1000, kDeps = 3;
  auto name = [](int layer, int i) { return Named("l", layer, i); };
  std::map<std::string, engine::AssetBundleManifest::BundleInfo> bundles;
  for (int l = 0; l < kLayers; ++l)
    for (int i = 0; i < kPerLayer; ++i) {
      engine::BundleContents b;
      b.name = name(l, i);
      b.assets.push_back({"t", engine::AssetType::TextAsset, std::string(100, 'a')});
      engine::WriteBundleFile(b, dir.path + "/" + File(b.name));
      auto& info = bundles[File(b.name)];
      if (l + 1 < kLayers)
        for (int d = 0; d < kDeps; ++d) info.dependencies.push_back(File(name(l + 1, (i * 7 + d * 331) % kPerLayer)));
    }
  dir.WriteManifest(bundles);

  constexpr int kTop = 100;
  ResourceManager* rm = NewManager();
  auto began = Clock::now();
  for (int i = 0; i < kTop; ++i) rm->LoadAssetBundle(File(name(0, i)));
  const double immediate = Seconds(began);
  TearDown();

  rm = NewManager();
  int called = 0;
  const FrameRun async = RunFrames(
      [&] {
        for (int i = 0; i < kTop; ++i) rm->LoadAsync(name(0, i) + "/t", [&](const std::string&) { ++called; });
      },
      [&] { return called == kTop; });
  std::printf("5 layers of %d, %d top bundles: LoadAsync %.3f s over %d frames, immediate %.3f s, ratio %.2f\n",
              kPerLayer, kTop, async.seconds, async.frames, immediate, async.seconds / immediate);
  TearDown();

  rm = NewManager();
  called = 0;
  const FrameRun all = RunFrames(
      [&] {
        for (int i = 0; i < kPerLayer; ++i) rm->LoadAsync(name(0, i) + "/t", [&](const std::string&) { ++called; });
      },
      [&] { return called == kPerLayer; });
  std::printf("5 layers of %d, all %d top bundles: LoadAsync %.3f s over %d frames, longest frame %.1f ms\n", kPerLayer,
              kPerLayer, all.seconds, all.frames, all.longestFrameMs);
  TearDown();
}

}  // namespace

int main() {
  Chain();
  Layers();
  std::printf(
      "goals: chain under 0.1 s and 50 MiB; LoadAsync within 1.5 times the immediate loader; "
      "no frame over 50 ms\n");
  return 0;
}
