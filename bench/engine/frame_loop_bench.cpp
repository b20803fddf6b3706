// The frame loop at 1k, 10k and 100k components, each with a waiting task, under the
// virtual clock: time per component in a steady frame and heap allocations per
// steady frame (goal 0); tearing all of them down; and one frame in which every task
// ends. The closing lines give the per-component cost at 100k against that at 1k
// (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include "bench/smoke.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Inlined where a `new` expression is undone, GCC pairs that `new` with the free()
// below and warns; the replacement new above allocates with malloc, so they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct Spinner : engine::Component {
  int updates = 0;
  void Update() override { ++updates; }
  void FixedUpdate() override { ++updates; }
};

engine::Task Waiter() {
  for (;;) {
    co_await engine::NextFrame{};
    co_await engine::Seconds{0.05};
  }
}

bool gRelease = false;

engine::Task EndsOnRelease() {
  co_await engine::Until{[] { return gRelease; }};
}

// N objects under one root, each with a component that owns one task.
template <class MakeTask>
void Populate(int n, MakeTask make) {
  engine::Application::Reset();
  engine::GameObject* root = engine::GameObject::Create("root");
  for (int i = 0; i < n; ++i) engine::GameObject::Create("c", root)->AddComponent<Spinner>()->StartTask(make());
}

void BM_SteadyFrame(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Populate(n, Waiter);
  for (int i = 0; i < 10; ++i) engine::Application::RunFrame(1.0 / 30);  // reach steady state
  long before = gAllocations.load();
  for (auto _ : st) engine::Application::RunFrame(1.0 / 30);
  st.counters["allocs_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(st.iterations());
  engine::Scene::DestroyAll();
}
BENCHMARK(BM_SteadyFrame)->Apply(bench::Args<1000, 10000, 100000>)->Unit(benchmark::kMicrosecond);

void BM_Teardown(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    Populate(n, Waiter);
    engine::Application::RunFrame(1.0 / 30);
    st.ResumeTiming();
    engine::Scene::DestroyAll();
  }
}
BENCHMARK(BM_Teardown)->Apply(bench::Args<1000, 10000, 100000>)->Unit(benchmark::kMillisecond)->Apply(bench::Iterations<3>);

void BM_FrameWhereAllTasksEnd(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    gRelease = false;
    Populate(n, EndsOnRelease);
    engine::Application::RunFrame(1.0 / 30);
    gRelease = true;
    st.ResumeTiming();
    engine::Application::RunFrame(1.0 / 30);
    st.PauseTiming();
    if (engine::tasks::Count() != 0) st.SkipWithError("tasks did not end");
    engine::Scene::DestroyAll();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_FrameWhereAllTasksEnd)->Apply(bench::Args<1000, 10000, 100000>)->Unit(benchmark::kMillisecond)->Apply(bench::Iterations<3>);

// Prints the runs as the console does and keeps the steady-frame cost per component
// in nanoseconds (the median when the runs are repeated).
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<long, double> perComponent;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      bool single = r.run_type == Run::RT_Iteration, median = r.aggregate_name == "median";
      if (r.run_name.function_name != "BM_SteadyFrame" || !(single || median)) continue;
      long n = std::atol(r.run_name.args.c_str());
      perComponent[n] = r.GetAdjustedRealTime() * 1000.0 / static_cast<double>(n);  // microseconds per frame
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto small = reporter.perComponent.find(1000), large = reporter.perComponent.find(100000);
  if (small != reporter.perComponent.end() && large != reporter.perComponent.end())
    std::printf("steady frame per component: %.1f ns at 1k, %.1f ns at 100k, ratio %.2f (goal 1.5 at most)\n",
                small->second, large->second, large->second / small->second);
  return 0;
}
