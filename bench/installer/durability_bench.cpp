// Two ways to make an update's files durable before its version text is written,
// each installing 200 files of 64 KiB (written to "<name>.downloading" and renamed
// into place, as the downloader does) in a fresh temporary folder:
//   - PerFile: each file flushed (fdatasync) before its rename, on 8 threads as the
//     download queue runs them, then the folder flushed once for the renames;
//   - OneFlush: the files renamed unflushed, then one syncfs of the folder's file
//     system (installer::FlushFileSystem), as the installer does before the version.
// Both are correct; the installer keeps the faster.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "bench/temp_folder.h"
#include "installer/storage.h"

namespace {

namespace fs = std::filesystem;
const int kFiles = bench::Sized(200, 8), kThreads = 8;
constexpr std::size_t kBytes = 64 << 10;

void WriteOne(const fs::path& dir, int i, bool flush) {
  std::string bytes(kBytes, static_cast<char>(i));
  fs::path final = dir / fmt::format("f{}.ab", i);
  fs::path temp = final.string() + ".downloading";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("write failed");
  if (flush && ::fdatasync(fd) != 0) throw std::runtime_error("fdatasync failed");
  ::close(fd);
  fs::rename(temp, final);
}

fs::path FreshDir(const char* name) {
  fs::path dir = bench::TempDir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Installs the files on kThreads threads, flushing each when `perFile`, then makes
// the folder durable the way that goes with it.
void Install(benchmark::State& state, bool perFile) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::path dir = FreshDir(perFile ? "per_file" : "one_flush");
    installer::FlushFileSystem(dir.string());
    state.ResumeTiming();
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = next++; i < kFiles; i = next++) WriteOne(dir, i, perFile);
      });
    for (auto& t : threads) t.join();
    if (perFile) {
      int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::fsync(fd);
      ::close(fd);
    } else {
      installer::FlushFileSystem(dir.string());
    }
  }
}

void PerFile(benchmark::State& state) { Install(state, true); }
void OneFlush(benchmark::State& state) { Install(state, false); }

BENCHMARK(PerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<5>);
BENCHMARK(OneFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<5>);

}  // namespace

BENCHMARK_MAIN();
