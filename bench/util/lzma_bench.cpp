// LZMA compression and decompression of a 64 MiB mixed file (text, random and
// repeated records), next to `xz --format=lzma` with the same settings (preset 5
// with a 4 MiB dictionary, which is what the container's encoder uses). Goal:
// within 5% of xz's time.
#include <benchmark/benchmark.h>

#include "bench/smoke.h"
#include "bench_inputs.h"
#include "util/lzma.h"

namespace {

using namespace util_bench;
const std::size_t kBytes = bench::Sized(std::size_t{64} << 20, std::size_t{1} << 20);
const std::string kXzSettings = "--lzma1=preset=5,dict=4MiB";

const fs::path& Input() {
  static const fs::path p = [] {
    fs::path file = TempDir() / "mixed-64MiB.bin";
    WriteFile(file, MixedBytes(kBytes, 11));
    return file;
  }();
  return p;
}

const fs::path& Compressed() {
  static const fs::path p = [] {
    fs::path file = TempDir() / "mixed-64MiB.lzma";
    util::LZMA::CompressFileLZMA(Input().string(), file.string());
    return file;
  }();
  return p;
}

void BM_CompressFileLZMA(benchmark::State& state) {
  const std::string in = Input().string();  // made before the timing starts
  std::string out = (TempDir() / "ours.lzma").string();
  for (auto _ : state) util::LZMA::CompressFileLZMA(in, out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
  state.counters["ratio"] = static_cast<double>(fs::file_size(out)) / kBytes;
}

void BM_xz_compress(benchmark::State& state) {
  const std::string in = Input().string();  // made before the timing starts
  std::string out = (TempDir() / "xz.lzma").string();
  for (auto _ : state) Run({"xz", "--format=lzma", kXzSettings, "-c", in}, out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
  state.counters["ratio"] = static_cast<double>(fs::file_size(out)) / kBytes;
}

void BM_DecompressFileLZMA(benchmark::State& state) {
  const std::string packed = Compressed().string();  // made before the timing starts
  std::string out = (TempDir() / "ours.out").string();
  for (auto _ : state) util::LZMA::DecompressFileLZMA(packed, out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_xz_decompress(benchmark::State& state) {
  const std::string packed = Compressed().string();  // made before the timing starts
  std::string out = (TempDir() / "xz.out").string();
  for (auto _ : state) Run({"xz", "--format=lzma", "-d", "-c", packed}, out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_CompressFileLZMA)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<2>);
BENCHMARK(BM_xz_compress)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Iterations<2>);
BENCHMARK(BM_DecompressFileLZMA)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<3>);
BENCHMARK(BM_xz_decompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<3>);

}  // namespace

BENCHMARK_MAIN();
