// Loopback download throughput against nginx, next to the curl tool doing the same:
//   - the threaded downloader, 32 files of 8 MiB, 8 at a time, each next download
//     started from an end callback as the installer's queue does, next to
//     `curl --parallel --parallel-max 8` of the same files (goal: at least 0.95 of
//     curl's bytes per second);
//   - the resumable downloader on one 256 MiB file (fresh, not resumed), ticked
//     every millisecond like a frame loop, taking turns with `curl -o` of the same
//     file; it prints both times and their ratio (goal: at most 1.10).
// The files are generated in a temporary folder when the benchmark starts and
// removed at exit.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "engine/http/http_settings.h"
#include "net/http_downloader.h"
#include "net/web_download.h"
#include "support/nginx_server.h"
#include "support/run_quietly.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
const int kFiles = bench::Sized(32, 2);
const std::size_t kFileBytes = bench::Sized<std::size_t>(8 << 20, 64 << 10);
const std::size_t kBigBytes = bench::Sized(std::size_t{256} << 20, std::size_t{1} << 20);
constexpr int kParallel = 8;

void WriteBytes(const fs::path& path, std::size_t size, std::uint64_t seed) {
  std::vector<std::uint64_t> block(1 << 16);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t written = 0; written < size;) {
    for (auto& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    const std::size_t n = std::min(size - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

// The served files, the nginx serving them and the output folder.
struct Site {
  fs::path root;
  std::unique_ptr<testsupport::NginxServer> nginx;

  Site() : root(fs::temp_directory_path() / ("conch_http_bench." + std::to_string(getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root / "www");
    fs::create_directories(root / "out");
    for (int i = 0; i < kFiles; ++i) WriteBytes(root / "www" / Name(i), kFileBytes, i + 1);
    WriteBytes(root / "www" / "big.bin", kBigBytes, 99);
    nginx = std::make_unique<testsupport::NginxServer>(root / "www", root / "nginx");
    engine::http::SetDefaultConnectionLimit(INT_MAX);  // as the application does at start
  }
  ~Site() {
    nginx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static std::string Name(int i) { return fmt::format("f{}.bin", i); }
  std::string Out() const { return (root / "out").string() + "/"; }
};

Site& TheSite() {
  static Site site;
  return site;
}

void BM_HttpDownloader32x8MiB(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    std::mutex lock;
    std::condition_variable allDone;
    int next = 0, finished = 0, failed = 0;
    std::function<void()> startNext = [&] {
      std::string name;
      {
        std::lock_guard l(lock);
        if (next == kFiles) return;
        name = Site::Name(next++);
      }
      net::HttpDownloader(site.nginx->Url("/"), site.Out(), name, nullptr, [&](bool ok, const std::string&) {
        {
          std::lock_guard l(lock);
          ++finished;
          failed += ok ? 0 : 1;
        }
        allDone.notify_all();
        startNext();
      });
    };
    for (int i = 0; i < kParallel; ++i) startNext();
    std::unique_lock l(lock);
    allDone.wait(l, [&] { return finished == kFiles; });
    if (failed > 0) state.SkipWithError("a download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_HttpDownloader32x8MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<5>);

void BM_CurlParallel32x8MiB(benchmark::State& state) {
  Site& site = TheSite();
  std::vector<std::string> args = {"curl", "-s", "-f", "--parallel", "--parallel-max", std::to_string(kParallel)};
  for (int i = 0; i < kFiles; ++i) {
    args.push_back("-o");
    args.push_back(site.Out() + Site::Name(i));
    args.push_back(site.nginx->Url(fmt::format("/{}", Site::Name(i))));
  }
  for (auto _ : state) testsupport::RunQuietly(args);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_CurlParallel32x8MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<5>);

// Seconds `run` takes.
template <class Run>
double Seconds(Run run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The resumable downloader and `curl -o` take turns on the same file in each
// iteration, so both figures come from the same run; the time is conch's, and the
// counters give both and their ratio (goal: at most 1.10).
void BM_WebDownloadVsCurl256MiB(benchmark::State& state) {
  Site& site = TheSite();
  net::WebDownload download;
  double conch = 0, curl = 0;
  for (auto _ : state) {
    bool done = false;
    engine::Status status;
    const double took = Seconds([&] {
      download.Download(
          site.nginx->Url("/big.bin"), site.Out() + "big.bin",
          [&](const engine::Status& s, int) {
            done = true;
            status = s;
          },
          nullptr, false);
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        download.Tick();
      }
    });
    if (!status.ok()) {
      state.SkipWithError(status.message().c_str());
      break;
    }
    state.SetIterationTime(took);
    conch += took;
    curl += Seconds([&] {
      testsupport::RunQuietly({"curl", "-s", "-f", "-o", site.Out() + "curl.bin", site.nginx->Url("/big.bin")});
    });
  }
  download.Shutdown();
  const auto n = static_cast<double>(state.iterations());
  state.counters["conch_ms"] = 1000 * conch / n;
  state.counters["curl_ms"] = 1000 * curl / n;
  state.counters["ratio"] = curl > 0 ? conch / curl : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBigBytes);
}
BENCHMARK(BM_WebDownloadVsCurl256MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(bench::Iterations<5>);

}  // namespace

BENCHMARK_MAIN();
