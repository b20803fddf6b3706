// Bundle loading and the asset cache:
// - 1,000 small bundles from the data directory, 250 chains each four deep (a
//   bundle, its dependency, that one's, and a last one: a 3-deep dependency
//   chain), loaded at once and frame-scheduled: bundles per second, the heap the
//   loaded bundles hold, and the process's peak resident size. The frame-scheduled
//   load runs in the real frame loop at 30 frames/s (sleeping to each frame's
//   deadline; goal: at most 1.0 s of wall time), next to reading the same files
//   whole in the same iteration; the counters give both times, their ratio and
//   the frames;
// - Load of a cached asset (goal: map look-ups only, no allocation).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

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

std::atomic<std::size_t> gAllocations{0};

}  // namespace

// Counts every allocation of the process; the replacements pair malloc with free,
// which GCC cannot see across the replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using resources::ResourceManager;

const int kChains = bench::Sized(250, 5);
constexpr int kDepth = 4;

std::string Name(int chain, int level) { return "ui_c" + std::to_string(chain) + "_" + std::to_string(level); }
std::string File(const std::string& name) { return util::HelperManager::md5hexdigest(name) + ".ab"; }

// Writes the bundles and the manifest once per process; removed at exit.
struct ScratchDir {
  std::string path;
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& DataDir() {
  static const ScratchDir dir{[] {
    std::string d = (fs::temp_directory_path() / ("conch_resources_bench_" + std::to_string(getpid()))).string();
    fs::remove_all(d);
    fs::create_directories(d);
    std::map<std::string, engine::AssetBundleManifest::BundleInfo> bundles;
    for (int c = 0; c < kChains; ++c)
      for (int l = 0; l < kDepth; ++l) {
        engine::BundleContents b;
        b.name = Name(c, l);
        b.assets.push_back({"t", engine::AssetType::TextAsset, std::string(200, static_cast<char>('a' + l))});
        engine::WriteBundleFile(b, d + "/" + File(b.name));
        auto& info = bundles[File(b.name)];
        if (l + 1 < kDepth) info.dependencies.push_back(File(Name(c, l + 1)));
      }
    engine::BundleContents world;
    world.name = "ABWorld";
    world.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest,
                            engine::AssetBundleManifest(bundles).Serialize()});
    engine::WriteBundleFile(world, d + "/ABWorld");
    return d;
  }()};
  return dir.path;
}

void UseDataDir() { resources_bench::UseDataDir(DataDir()); }

using resources_bench::NewManager;
using resources_bench::TearDown;

std::int64_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

double PeakRssMiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024;  // kilobytes on Linux
}

void BM_LoadBundlesAtOnce(benchmark::State& st) {
  app::World world;
  UseDataDir();
  std::int64_t held = 0;
  for (auto _ : st) {
    st.PauseTiming();
    ResourceManager* rm = NewManager();
    std::int64_t before = HeapInUse();
    st.ResumeTiming();
    for (int c = 0; c < kChains; ++c) benchmark::DoNotOptimize(rm->LoadAssetBundle(File(Name(c, 0))));
    st.PauseTiming();
    held = HeapInUse() - before;
    TearDown();
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kChains * kDepth);
  st.counters["heap_held_MiB"] = static_cast<double>(held) / (1 << 20);
  st.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_LoadBundlesAtOnce)->Unit(benchmark::kMillisecond);

// Stops the frame loop once every request has called back, counting the frames.
class LoadWatch : public engine::Component {
 public:
  const int* done = nullptr;
  std::int64_t* frames = nullptr;
  void Update() override {
    ++*frames;
    if (*done == kChains) engine::Application::Quit(0);
  }
  const char* TypeName() const override { return "LoadWatch"; }
};

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads every bundle file whole, as the peer figure of a load.
void ReadAllFiles() {
  for (int c = 0; c < kChains; ++c)
    for (int l = 0; l < kDepth; ++l) {
      std::ifstream in(DataDir() + "/" + File(Name(c, l)), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_LoadBundlesFrameScheduled(benchmark::State& st) {
  app::World world;
  UseDataDir();
  std::int64_t held = 0, frames = 0;
  double loadSeconds = 0, readSeconds = 0;
  for (auto _ : st) {
    engine::Application::Reset();
    engine::Application::set_targetFrameRate(30);
    ResourceManager* rm = NewManager();
    std::int64_t before = HeapInUse();
    int done = 0;
    frames = 0;
    auto* watch = rm->gameObject()->AddComponent<LoadWatch>();
    watch->done = &done;
    watch->frames = &frames;
    double took = Seconds([&] {
      for (int c = 0; c < kChains; ++c)
        rm->LoadAsync("ui/c" + std::to_string(c) + "_0/t", [&done](const std::string&) { ++done; });
      engine::Application::Run({});
    });
    st.SetIterationTime(took);
    loadSeconds += took;
    held = HeapInUse() - before;
    TearDown();
    readSeconds += Seconds(ReadAllFiles);
  }
  double n = static_cast<double>(st.iterations());
  st.SetItemsProcessed(st.iterations() * kChains * kDepth);
  st.counters["load_s"] = loadSeconds / n;
  st.counters["read_files_s"] = readSeconds / n;
  st.counters["ratio"] = loadSeconds / readSeconds;
  st.counters["frames"] = static_cast<double>(frames);
  st.counters["heap_held_MiB"] = static_cast<double>(held) / (1 << 20);
  st.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_LoadBundlesFrameScheduled)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(bench::Iterations<5>);

// Load of an asset already in the cache, from a bundle that is not cache-class
// (arg 0) and from one that is (arg 1, which also appends to the accounting window).
void BM_LoadCachedAsset(benchmark::State& st) {
  app::World world;
  UseDataDir();
  ResourceManager* rm = NewManager();
  const std::string path = st.range(0) ? "model/hero/t" : "ui/c0_0/t";
  if (st.range(0)) {
    engine::BundleContents b;
    b.name = "model_hero";
    b.assets.push_back({"t", engine::AssetType::TextAsset, "hero"});
    engine::WriteBundleFile(b, DataDir() + "/" + File("model_hero"));
  }
  for (int i = 0; i < 3000; ++i) rm->Load(path, engine::AssetType::TextAsset);  // fills the window
  std::size_t before = gAllocations.load();
  for (auto _ : st) benchmark::DoNotOptimize(rm->Load(path, engine::AssetType::TextAsset));
  st.counters["allocations_per_load"] =
      benchmark::Counter(static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
  TearDown();
}
BENCHMARK(BM_LoadCachedAsset)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
