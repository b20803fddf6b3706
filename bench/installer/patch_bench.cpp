// Delta updates on loopback. A release of 20 files of 4 MiB, each with 3% of its bytes
// rewritten in scattered 4 KiB regions and one 64 KiB insertion, and 200 small files
// left as they were, published by `conch publish --previous` against the release
// before it; the data directory holds the earlier release. Measured:
//   - BM_PatchSizes: the bytes the patched update fetches (counter "fetched") next to
//     the sum of `zstd -19 --long=27 --patch-from` patch sizes of the same pairs
//     ("vs_zstd", goal: at most 1.05) and next to the whole-file update's bytes
//     ("vs_whole", goal: at most 0.07);
//   - BM_ApplyPatch: applying one file's patch on one core (goal: at least 300 MB/s
//     of output);
//   - BM_Update/patched:1 next to BM_Update/patched:0: the installer's download
//     queue against nginx, with and without the patch plan (goal: at most 1.2 times the
//     whole-file update's time).
//   - BM_LargePatch/<MiB>: one file of 32 to 256 MiB changed as above, patched by
//     conch at level 19 next to `zstd -19 --long=27 --patch-from` from the same run
//     (counter "vs_zstd", goal: at most 1.05; "zstd_s" the tool's time);
//   - BM_LargeApply/<MiB>: applying that patch and checking the MD5, next to
//     `zstd -d --patch-from` plus `md5sum` of the result ("vs_zstd_md5sum" the time
//     against the tool's, goal: at most 1.0; "peak_MiB" the growth of the peak
//     resident size);
//   - BM_EightAtOnce: eight 64 MiB patches applied at once on eight threads
//     ("peak_MiB", goal: under 256 whatever the files' sizes).
// The files are generated in a temporary folder when the benchmark starts and removed
// at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "bench/smoke.h"
#include "boot/file_hash.h"
#include "engine/http/http_settings.h"
#include "installer/download_queue.h"
#include "installer/patch_applier.h"
#include "installer/patch_list.h"
#include "installer/patch_maker.h"
#include "support/nginx_server.h"
#include "support/peak_rss.h"
#include "support/random_bytes.h"
#include "support/run_quietly.h"
#include "util/digest.h"
#include "util/mapped_file.h"

namespace {

namespace fs = std::filesystem;
const int kChanged = bench::Sized(20, 2), kSmall = bench::Sized(200, 5);
const std::size_t kLargeBytes = bench::Sized<std::size_t>(4 << 20, 256 << 10), kSmallBytes = 16 << 10, kRegion = 4096,
                  kInsert = 64 << 10;

// 3% of the bytes rewritten in scattered 4 KiB regions, and 64 KiB inserted.
std::string Changed(std::string bytes, std::uint64_t seed) {
  std::size_t regions = bytes.size() * 3 / 100 / kRegion;
  for (std::size_t i = 0; i < regions; ++i) {
    std::size_t at = (bytes.size() / regions) * i + (seed * 131 + i * 977) % (bytes.size() / regions - kRegion);
    bytes.replace(at, kRegion, testsupport::RandomBytes(kRegion, seed * 1000 + i));
  }
  bytes.insert(bytes.size() * 2 / 3, testsupport::RandomBytes(kInsert, seed * 1000 + 999));
  return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Name(bool changed, int i) { return (changed ? "big" : "small") + std::to_string(i) + ".ab"; }

struct Site {
  fs::path root;
  std::unique_ptr<testsupport::NginxServer> nginx;
  std::vector<std::string> changed;            // the 20 names the diff queues
  std::map<std::string, std::string> baseMd5;  // of release 1's copies, as the diff finds them
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();
  installer::PatchList patches;
  std::int64_t wholeBytes = 0, zstdBytes = 0;

  Site() : root(fs::temp_directory_path() / ("conch_patch_bench." + std::to_string(getpid()))) {
    fs::remove_all(root);
    for (const char* d : {"v1", "v2", "release1", "www", "nginx", "zstd", "data"}) fs::create_directories(root / d);
    for (int i = 0; i < kSmall; ++i) {
      std::string bytes = testsupport::RandomBytes(kSmallBytes, 50000 + static_cast<std::uint64_t>(i));
      Write(root / "v1" / Name(false, i), bytes);
      Write(root / "v2" / Name(false, i), bytes);
    }
    for (int i = 0; i < kChanged; ++i) {
      std::string v1 = testsupport::RandomBytes(kLargeBytes, static_cast<std::uint64_t>(i) + 1);
      std::string v2 = Changed(v1, static_cast<std::uint64_t>(i) + 1);
      Write(root / "v1" / Name(true, i), v1);
      baseMd5[Name(true, i)] = util::HexDigest(util::DigestKind::Md5, v1);
      Write(root / "v2" / Name(true, i), v2);
      (*manifest)[Name(true, i)] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, v2), static_cast<std::int64_t>(v2.size())});
      changed.push_back(Name(true, i));
      wholeBytes += static_cast<std::int64_t>(v2.size());
    }
    testsupport::RunQuietly({CONCH_BIN, "publish", (root / "v1").string(), (root / "release1").string(),
                             "--package-version", "1", "--asset-version", "1"});
    testsupport::RunQuietly({CONCH_BIN, "publish", (root / "v2").string(), (root / "www").string(), "--package-version",
                             "1", "--asset-version", "2", "--previous", (root / "release1").string()});
    patches = installer::ParsePatchesTxt(Read(root / "www/patches.txt"));
    std::vector<std::thread> peers;
    for (const std::string& name : changed)
      peers.emplace_back([this, name] {
        testsupport::RunQuietly({"zstd", "-q", "-f", "-19", "--long=27",
                                 "--patch-from=" + (root / "v1" / name).string(), (root / "v2" / name).string(), "-o",
                                 (root / "zstd" / name).string()});
      });
    for (std::thread& t : peers) t.join();
    for (const std::string& name : changed) zstdBytes += static_cast<std::int64_t>(fs::file_size(root / "zstd" / name));
    nginx = std::make_unique<testsupport::NginxServer>(root / "www", root / "nginx");
    engine::http::SetDefaultConnectionLimit(INT_MAX);  // as the application does at start
  }
  ~Site() {
    nginx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The data directory as release 1 left it.
  void ResetData() {
    for (const std::string& name : changed)
      fs::copy_file(root / "v1" / name, root / "data" / name, fs::copy_options::overwrite_existing);
  }

  // One update of the 20 changed files, patched or whole; returns the bytes fetched.
  std::int64_t Update(bool patched) {
    auto context = std::make_shared<installer::DownloadContext>();
    context->Publish(nginx->Url(""), (root / "data").string());
    auto queue = std::make_shared<installer::DownloadQueue>(context, manifest);
    if (patched) {
      auto plan = std::make_shared<installer::PatchPlan>();
      for (const std::string& name : changed) {
        if (const installer::PatchEntry* e = patches.Find(name, baseMd5[name]))
          plan->Add({*e, (root / "data" / name).string()});
      }
      queue->UsePatches(plan);
    }
    queue->Begin(std::deque<std::string>(changed.begin(), changed.end()));
    std::int64_t fetched = 0;
    while (queue->downloadFinishedCount() != queue->downloadRequestCount()) {
      fetched += queue->TakeSpeed();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (queue->failures() > 0) throw std::runtime_error("a download or patch failed");
    return fetched + queue->TakeSpeed();
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

void BM_PatchSizes(benchmark::State& state) {
  Site& site = TheSite();
  std::int64_t fetched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    site.ResetData();
    state.ResumeTiming();
    fetched = site.Update(true);
  }
  state.counters["fetched"] = static_cast<double>(fetched);
  state.counters["zstd_cli"] = static_cast<double>(site.zstdBytes);
  state.counters["whole"] = static_cast<double>(site.wholeBytes);
  state.counters["vs_zstd"] = static_cast<double>(fetched) / static_cast<double>(site.zstdBytes);
  state.counters["vs_whole"] = static_cast<double>(fetched) / static_cast<double>(site.wholeBytes);
}
BENCHMARK(BM_PatchSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<1>);

void BM_ApplyPatch(benchmark::State& state) {
  Site& site = TheSite();
  const std::string& name = site.changed.front();
  std::string basePath = (site.root / "v1" / name).string();
  const installer::PatchEntry* e = site.patches.Find(name, site.baseMd5[name]);
  if (!e) {
    state.SkipWithError("no patch for the first file");
    return;
  }
  util::MappedFile base(basePath);
  const boot::FileHash& want = *(*site.manifest)[name];
  std::string patch = (site.root / "www/ABWorld" / e->patchName).string(), out = (site.root / "applied").string();
  for (auto _ : state) {
    engine::Status applied = installer::ApplyPatch(base, patch, out, want.size, want.md5);
    if (!applied.ok()) state.SkipWithError(applied.message().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * want.size);
}
BENCHMARK(BM_ApplyPatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 1: with the patch plan; 0: whole files.
void BM_Update(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    state.PauseTiming();
    site.ResetData();
    state.ResumeTiming();
    site.Update(state.range(0) == 1);
  }
}
BENCHMARK(BM_Update)
    ->ArgName("patched")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::Iterations<5>);

}  // namespace

BENCHMARK_MAIN();

// Large single files, made once per size.
struct LargeFile {
  fs::path base, target, patch, toolPatch;
  std::string md5;
  std::int64_t size = 0, patchBytes = 0, toolBytes = 0;
  double toolSeconds = 0;
};

struct LargeFiles {
  fs::path root = fs::temp_directory_path() / ("conch_patch_bench_large." + std::to_string(getpid()));
  std::map<int, LargeFile> bySize;
  LargeFiles() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~LargeFiles() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The pair of `mib` MiB with the tool's patch; `conch` also makes conch's patch.
  LargeFile& Get(int mib) {
    LargeFile& f = bySize[mib];
    if (f.size) return f;
    std::string tag = std::to_string(mib);
    f.base = root / ("base" + tag);
    f.target = root / ("target" + tag);
    f.patch = root / ("patch" + tag);
    f.toolPatch = root / ("zstd" + tag);
    {
      std::string v1 = testsupport::RandomBytes(
          bench::Sized<std::size_t>(static_cast<std::size_t>(mib) << 20, 256 << 10), 7000 + mib);
      std::string v2 = Changed(v1, 7000 + static_cast<std::uint64_t>(mib));
      Write(f.base, v1);
      Write(f.target, v2);
      f.md5 = util::HexDigest(util::DigestKind::Md5, v2);
      f.size = static_cast<std::int64_t>(v2.size());
    }
    auto start = std::chrono::steady_clock::now();
    testsupport::RunQuietly({"zstd", "-q", "-f", "-19", "--long=27", "--patch-from=" + f.base.string(),
                             f.target.string(), "-o", f.toolPatch.string()});
    f.toolSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.toolBytes = static_cast<std::int64_t>(fs::file_size(f.toolPatch));
    return f;
  }
  void MakeConchPatch(LargeFile& f) {
    util::MappedFile base(f.base.string()), target(f.target.string());
    std::string patch = installer::MakePatch(base.bytes(), target.bytes(), 19);
    Write(f.patch, patch);
    f.patchBytes = static_cast<std::int64_t>(patch.size());
  }
};

LargeFiles& TheLargeFiles() {
  static LargeFiles files;
  return files;
}

using testsupport::PeakRssKiB;
using testsupport::ResetPeakRss;

LargeFile& LargeWithPatch(int mib) {
  LargeFile& f = TheLargeFiles().Get(mib);
  if (!f.patchBytes) TheLargeFiles().MakeConchPatch(f);
  return f;
}

void BM_LargePatch(benchmark::State& state) {
  LargeFile& f = TheLargeFiles().Get(static_cast<int>(state.range(0)));
  for (auto _ : state) TheLargeFiles().MakeConchPatch(f);
  state.counters["conch"] = static_cast<double>(f.patchBytes);
  state.counters["zstd_cli"] = static_cast<double>(f.toolBytes);
  state.counters["vs_zstd"] = static_cast<double>(f.patchBytes) / static_cast<double>(f.toolBytes);
  state.counters["zstd_s"] = f.toolSeconds;
}
BENCHMARK(BM_LargePatch)
    ->ArgName("MiB")
    ->Apply(bench::Args<32, 64, 128, 256>)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Apply(bench::Iterations<1>);

void BM_LargeApply(benchmark::State& state) {
  LargeFile& f = LargeWithPatch(static_cast<int>(state.range(0)));
  std::string out = (TheLargeFiles().root / "applied").string();
  double conchSeconds = 0, toolSeconds = 0;
  long peak = 0;
  for (auto _ : state) {
    // The tool first, untimed by the framework, so both read warm files.
    state.PauseTiming();
    auto start = std::chrono::steady_clock::now();
    testsupport::RunQuietly({"sh", "-c",
                             "zstd -d -q -f --long=31 --patch-from=" + f.base.string() + " " + f.patch.string() +
                                 " -o " + out + " && md5sum " + out});
    toolSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(out);
    util::MappedFile base(f.base.string());
    ResetPeakRss();
    long before = PeakRssKiB();
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    engine::Status applied = installer::ApplyPatch(base, f.patch.string(), out, f.size, f.md5);
    if (!applied.ok()) state.SkipWithError(applied.message().c_str());
    conchSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = std::max(peak, PeakRssKiB() - before);
  }
  state.counters["vs_zstd_md5sum"] = conchSeconds / toolSeconds;
  state.counters["zstd_md5sum_s"] = toolSeconds / static_cast<double>(state.iterations());
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * f.size);
}
BENCHMARK(BM_LargeApply)
    ->ArgName("MiB")
    ->Apply(bench::Args<32, 64, 128, 256>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::Iterations<3>);

void BM_EightAtOnce(benchmark::State& state) {
  LargeFile& f = LargeWithPatch(64);
  std::vector<std::unique_ptr<util::MappedFile>> bases;  // one each, as eight files would have
  for (int i = 0; i < 8; ++i) bases.push_back(std::make_unique<util::MappedFile>(f.base.string()));
  long peak = 0;
  for (auto _ : state) {
    ResetPeakRss();
    long before = PeakRssKiB();
    std::vector<std::thread> appliers;
    std::atomic<int> failed{0};
    for (int i = 0; i < 8; ++i)
      appliers.emplace_back([&, i] {
        std::string out = (TheLargeFiles().root / ("applied" + std::to_string(i))).string();
        if (!installer::ApplyPatch(*bases[i], f.patch.string(), out, f.size, f.md5).ok()) ++failed;
      });
    for (std::thread& t : appliers) t.join();
    if (failed) state.SkipWithError("a patch failed");
    peak = std::max(peak, PeakRssKiB() - before);
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_EightAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<3>);
