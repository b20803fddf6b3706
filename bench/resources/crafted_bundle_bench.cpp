// Crafted bundle files (the shapes of the crafted-bundle test: a deep prefab, a deep
// scene, a deep manifest, an entry claiming 1e9 bytes, 400 MiB of zeros as a text
// asset, a 300 MiB index, an index nested 4 million deep), each read in a child
// process of its own: the time the reader takes to answer (manual time, measured in
// the child around the read) and the child's peak resident growth over an idle
// child's (`peak_growth_MiB`, next to the test's bound `bound_MiB`).
//
// Goals: a refused bundle is refused in well under a second; no bundle file makes
// peak memory exceed the sizes it declares plus a fixed margin (the honest 400 MiB
// payload may take its 400 MiB, nothing else grows by more than the margin).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/world.h"
#include "bench/smoke.h"
#include "resources/crafted_bundles.h"
#include "resources/resource_fixture.h"
#include "support/child_run.h"
#include "support/closed_port.h"
#include "support/files.h"

namespace {

void ReadCrafted(benchmark::State& state, std::size_t index) {
  const restest::CraftedShape& shape = restest::CraftedShapes()[index];
  app::World world;
  testsupport::ClosedPort noServer;  // the web server address: nothing answers there
  const std::string root = testsupport::ScratchDir("shape" + std::to_string(index));
  const std::string data = root + "/data";
  restest::UseFolders(data, root + "/package", noServer.Url());

  const std::string file = data + "/ABWorld";
  shape.write(file, root);
  const long baseKiB = testsupport::RunInChild([] { return true; }).peakKiB;
  long peakKiB = baseKiB;
  for (auto _ : state) {
    testsupport::ChildRun run = testsupport::RunInChild([&] { return shape.read(file); });
    if (!run.exited || !run.passed) {
      state.SkipWithError(run.exited ? "the reader did not answer as it must" : "the reader was killed by a signal");
      break;
    }
    state.SetIterationTime(run.seconds);
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  state.counters["peak_growth_MiB"] = static_cast<double>(peakKiB - baseKiB) / 1024;
  state.counters["bound_MiB"] = static_cast<double>(shape.maxGrowthMiB);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const auto& shapes = restest::CraftedShapes();
  for (std::size_t i = 0; i < shapes.size(); ++i)
    benchmark::RegisterBenchmark(shapes[i].what, ReadCrafted, i)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Apply(bench::Iterations<5>);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
