// Extraction of a 2,000-entry, 200 MiB deflated archive (20 folders, mixed
// content) by the unzipFile task, driven like a frame loop, next to the unzip
// command. Goal: at least as fast as unzip. The output folder is removed between
// runs, outside the timing.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <stdexcept>

#include "bench/smoke.h"
#include "bench_inputs.h"
#include "engine/core/task.h"
#include "util/lzma.h"

namespace {

using namespace util_bench;
// A smoke run's 20 entries still reach all 20 folders, one file in each.
const int kEntries = bench::Sized(2000, 20);
// 102,400 bytes, so the full archive unpacks to 2000 * 102,400 = 204,800,000 bytes.
constexpr std::size_t kEntryBytes = 100 << 10;

const std::string& Archive() {
  static const std::string path = [] {
    std::string file = (TempDir() / "bench-2000.zip").string();
    // Owns the entries' bytes: libzip keeps only pointers to them and reads them in zip_close, so
    // they must stay alive and unchanged until then.
    std::vector<std::string> contents;
    contents.reserve(kEntries);
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("failed to create the benchmark archive");
    for (int i = 0; i < kEntries; ++i) {
      // An entry is shorter than one 1 MiB piece, so MixedBytes gives only text here. The second
      // half is random for odd i and text for even i.
      contents.push_back(MixedBytes(kEntryBytes, i).substr(0, kEntryBytes / 2) +
                         (i % 2 ? testsupport::RandomBytes(kEntryBytes / 2, i) : WordText(kEntryBytes / 2, i)));
      char name[64];
      // For example, i = 1234 gives "dir14/file1234.bin".
      std::snprintf(name, sizeof name, "dir%02d/file%04d.bin", i % 20, i);
      // The final 0 leaves the buffer's ownership with us; libzip will not free it.
      zip_source_t* source = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
      if (zip_file_add(archive, name, source, 0) < 0) throw std::runtime_error(zip_strerror(archive));
    }
    // Compression and writing happen here; the loop above only queues entries.
    if (zip_close(archive) != 0) throw std::runtime_error("failed to write the benchmark archive");
    return file;
  }();
  return path;
}

void Clear(const fs::path& dir) {
  std::error_code ec;
  // The error_code form does not throw, and a folder that does not exist yet, as on the first
  // pass, is no error.
  fs::remove_all(dir, ec);
}

void BM_unzipFile(benchmark::State& state) {
  const std::string& archive = Archive();
  fs::path out = TempDir() / "ours";
  for (auto _ : state) {
    state.PauseTiming();
    Clear(out);
    state.ResumeTiming();
    // Stays false unless the task's callback reports success.
    bool ok = false;
    engine::Task task = util::LZMA::unzipFile(
        archive, out.string(), "", [&ok](bool result, const std::string&) { ok = result; },
        [](const std::string&, std::int32_t, std::int32_t) {});
    auto end = task.Start(nullptr);
    while (!end->done) engine::tasks::ResumeEndOfFrame();
    if (!ok) state.SkipWithError("extraction failed");
  }
  // Counts unpacked bytes, not the archive's size, as the command's case does.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEntries * kEntryBytes));
}

void BM_unzip_command(benchmark::State& state) {
  const std::string& archive = Archive();
  fs::path out = TempDir() / "command";
  for (auto _ : state) {
    state.PauseTiming();
    Clear(out);
    state.ResumeTiming();
    // With -o, unzip overwrites without prompting, so it cannot stall waiting for an answer.
    Run({"unzip", "-q", "-o", archive, "-d", out.string()});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEntries * kEntryBytes));
}

BENCHMARK(BM_unzipFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<5>);
BENCHMARK(BM_unzip_command)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinSeconds<5>);

}  // namespace

BENCHMARK_MAIN();
