// The cost of error recovery: `conch run` updating 5,000 files of 16 KiB of which 10%
// changed, from nginx on loopback, with the replaced files kept in ".previous"
// (errorRecovery=true, the default) and replaced in place (errorRecovery=false), side
// by side in one run. Each iteration starts from the same data directory at the
// earlier release; the world quits at once, so the update settles and ".previous" is
// deleted within the measured run. Goal: recovery at most 1.10x the time without.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/smoke.h"
#include "bench/temp_folder.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"

namespace {

namespace fs = std::filesystem;
const int kFiles = bench::Sized(5000, 20), kChanged = kFiles / 10;
constexpr std::size_t kBytes = 16 << 10;

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(int seed) { return testsupport::RandomBytes(kBytes, static_cast<std::uint64_t>(seed)); }

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  if (status != 0) throw std::runtime_error("failed: " + command);
  return status;
}

struct Site {
  fs::path root = bench::TempDir() / "recovery_bench";
  std::unique_ptr<testsupport::NginxServer> nginx;
  Site() {
    fs::remove_all(root);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = std::string("f").append(std::to_string(i)).append(".ab");
      Write(root / "v1" / name, Bytes(i));
      Write(root / "v2" / name, i < kChanged ? Bytes(kFiles + i) : Bytes(i));
      Write(root / "template" / name, Bytes(i));
    }
    Write(root / "template" / "version.txt", "1.0|1");
    Write(root / "package" / "version.txt", "1.0|1");
    Write(root / "package" / "Lua" / "Main.lua", "function Main() Application.Quit(0) end\n");
    Run(std::string("'").append(CONCH_BIN) + "' publish '" + (root / "v2").string() + "' '" +
        (root / "www" / "Windows").string() + "' --package-version 1.0 --asset-version 2 >/dev/null");
    fs::create_directories(root / "nginx");
    nginx = std::make_unique<testsupport::NginxServer>(root / "www", root / "nginx");
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

void BM_Update(benchmark::State& state) {
  Site& site = TheSite();
  const bool recovery = state.range(0) != 0;
  const fs::path data = site.root / "data";
  const std::string command = "'" + std::string(CONCH_BIN) + "' run '" + (site.root / "package").string() +
                              "' --platform desktop --quiet --frames 100000 --data '" + data.string() +
                              "' --set 'localAreaNetwork=" + site.nginx->Url("") +
                              "' --set errorRecovery=" + (recovery ? "true" : "false") + " >/dev/null 2>&1";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    fs::copy(site.root / "template", data, fs::copy_options::recursive);
    state.ResumeTiming();
    Run(command);
  }
  state.SetLabel(recovery ? "conch, error recovery" : "conch, replaced in place");
}
BENCHMARK(BM_Update)
    ->ArgName("recovery")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::Iterations<3>);

}  // namespace

BENCHMARK_MAIN();
