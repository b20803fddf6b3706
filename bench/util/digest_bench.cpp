// File digest throughput on a 256 MiB file (held in the page cache after the
// first pass), next to md5sum and sha1sum on the same file. Goal: at least 0.95
// of the standard tools' bytes per second.
#include <benchmark/benchmark.h>

#include "bench/smoke.h"
#include "bench_inputs.h"
#include "util/digest.h"
#include "util/file_utils.h"

namespace {

using namespace util_bench;
// The full size is 256 << 20 = 268,435,456 bytes; a smoke run uses 1,048,576. Both arguments are
// cast to size_t because Sized deduces one type from the two.
const std::size_t kBytes = bench::Sized(std::size_t{256} << 20, std::size_t{1} << 20);

const std::string& BigFile() {
  // A static local, so the file is written once, on the first call, and every case then reads the
  // same one.
  static const std::string path = [] {
    fs::path p = TempDir() / "digest-256MiB.bin";
    WriteFile(p, testsupport::RandomBytes(kBytes, 7));
    return p.string();
  }();
  return path;
}

void BM_md5file(benchmark::State& state) {
  // Fetched ahead of the loop, so that writing the file is not timed.
  const std::string& file = BigFile();
  for (auto _ : state) benchmark::DoNotOptimize(util::FileUtils::md5file(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_md5sum_command(benchmark::State& state) {
  const std::string& file = BigFile();
  // The time includes starting the process and waiting for it; Run throws on a non-zero exit.
  for (auto _ : state) Run({"md5sum", file});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_sha1_file(benchmark::State& state) {
  const std::string& file = BigFile();
  for (auto _ : state) benchmark::DoNotOptimize(util::HexDigestOfFile(util::DigestKind::Sha1, file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_sha1sum_command(benchmark::State& state) {
  const std::string& file = BigFile();
  for (auto _ : state) Run({"sha1sum", file});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// Wall-clock time is needed for a fair comparison: the commands work in a child process, whose CPU
// time is not counted in this one's.
BENCHMARK(BM_md5file)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<3>);
BENCHMARK(BM_md5sum_command)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<3>);
BENCHMARK(BM_sha1_file)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<3>);
BENCHMARK(BM_sha1sum_command)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<3>);

}  // namespace

BENCHMARK_MAIN();
