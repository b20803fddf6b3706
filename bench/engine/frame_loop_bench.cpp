// The frame loop with 1,000 components and 1,000 waiting tasks under the virtual
// clock: frames per second, and heap allocations per frame in steady state (goal 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

void BM_FrameLoop(benchmark::State& st) {
  engine::Application::Reset();
  engine::GameObject* root = engine::GameObject::Create("root");
  for (int i = 0; i < 1000; ++i) {
    auto* c = engine::GameObject::Create("c", root)->AddComponent<Spinner>();
    c->StartTask(Waiter());
  }
  for (int i = 0; i < 10; ++i) engine::Application::RunFrame(1.0 / 30);  // reach steady state
  long before = gAllocations.load();
  for (auto _ : st) engine::Application::RunFrame(1.0 / 30);
  st.counters["allocs_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(st.iterations());
  st.SetItemsProcessed(st.iterations());
  engine::Scene::DestroyAll();
}
BENCHMARK(BM_FrameLoop);

}  // namespace

BENCHMARK_MAIN();
