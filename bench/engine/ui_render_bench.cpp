// The UI renderer on a canvas of 200 widgets (100 images, 80 texts, 20 raw images)
// at 1334 x 750, offscreen: time per frame (goal: at most 4 ms on one core) and heap
// allocations per steady frame, counted at malloc so that the libraries' count too
// (goal 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/layout.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/texture.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_renderer.h"

extern "C" {
// glibc's own entry points, declared here so that the replacements below can forward to the real
// allocator without calling themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {
// Constant-initialized, so it is ready for allocations made before main runs.
std::atomic<long> gAllocations{0};
}

// Takes over malloc for the whole process. It must not allocate itself, or it would recurse.
// Relaxed order is enough, since only the total matters. free stays glibc's, which fits because
// the blocks come from glibc.
extern "C" void* malloc(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
// Counts every call, even one that resizes a block in place.
extern "C" void* realloc(void* p, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

namespace {

using engine::GameObject;
using engine::RectLayout;

// Built on the first call, then shared by all raw images and never deleted.
engine::Texture2D* Checker() {
  static engine::Texture2D* t = [] {
    auto* tex = new engine::Texture2D(0, 0);
    std::vector<std::uint8_t> px(64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
      // Squares of 8 by 8 pixels: at x = 8, y = 0 the sum is 1, giving bytes 230, 230, 25, 255; at
      // x = 0 it is 0, giving 40, 40, 215, 255.
      std::uint8_t v = ((i % 64) / 8 + (i / 64) / 8) % 2 ? 230 : 40;
      px[i * 4] = v;
      px[i * 4 + 1] = v;
      px[i * 4 + 2] = 255 - v;
      px[i * 4 + 3] = 255;
    }
    tex->SetPixels(64, 64, std::move(px));
    return tex;
  }();
  return t;
}

void BuildCanvas() {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::CanvasScaler>()->matchWidthOrHeight = 1;
  // Lays cells out ten to a row; i / 10 must stay an integer division. Cell 23 is column 3, row 2,
  // so its position is (410, 92).
  auto place = [](GameObject* go, int i, engine::Vector2 size) {
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->layout = RectLayout{{0, 0}, {0, 0}, {20.0f + (i % 10) * 130, 20.0f + (i / 10) * 36}, size};
    rt->pivot = {0, 0};
  };
  for (int i = 0; i < 100; ++i) {
    GameObject* go = GameObject::Create("Image" + std::to_string(i), canvas);
    place(go, i, {120, 30});
    auto* image = go->AddComponent<engine::Image>();
    image->color = {0.1f + 0.008f * i, 0.4f, 0.6f, i % 3 ? 1.0f : 0.6f};
    if (i % 4 == 0) {
      image->type = engine::ImageType::Filled;
      // Cycles through 0.25, 0.5 and 0.75: i = 4 gives 0.5.
      image->fillAmount = 0.25f + (i % 3) * 0.25f;
    }
  }
  for (int i = 0; i < 80; ++i) {
    GameObject* go = GameObject::Create("Text" + std::to_string(i), canvas);
    // Reuses the cells of the first 80 images, so each text overlaps an image.
    place(go, i, {120, 30});
    auto* text = go->AddComponent<engine::Text>();
    text->text = i % 2 ? "港口公告 " + std::to_string(i) : "harbor notice " + std::to_string(i);
    text->fontSize = 16;
    text->color = {1, 1, 1, 1};
    text->alignment = engine::TextAnchor::MiddleCenter;
  }
  for (int i = 0; i < 20; ++i) {
    GameObject* go = GameObject::Create("Raw" + std::to_string(i), canvas);
    // Every fifth cell, so columns 0 and 5 of all ten rows. At 64 high on a 36 step, neighbours in
    // a column overlap by 28.
    place(go, i * 5, {64, 64});
    auto* raw = go->AddComponent<engine::RawImage>();
    raw->set_texture(Checker());
    raw->uvRect = {0, 0, 0.5f, 0.5f};
  }
}

void BM_RenderCanvasOf200Widgets(benchmark::State& state) {
  engine::Application::Reset();
  BuildCanvas();
  engine::UiRenderer renderer(1334, 750, CONCH_UI_FONT);
  for (int i = 0; i < 3; ++i) {  // warm the text and texture caches
    engine::LayoutCanvases({1334, 750});
    renderer.Render();
  }
  // Read after the warm-up frames, so that filling the caches is not charged to the steady ones.
  long before = gAllocations.load();
  long frames = 0;
  for (auto _ : state) {
    engine::LayoutCanvases({1334, 750});
    renderer.Render();
    benchmark::DoNotOptimize(renderer.pixels());
    ++frames;
  }
  // Must be read before DestroyAll, so that teardown stays out of the count.
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames);
  engine::Scene::DestroyAll();
}
BENCHMARK(BM_RenderCanvasOf200Widgets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
