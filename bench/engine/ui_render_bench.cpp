// The UI renderer offscreen, one core: time per frame and heap allocations per
// steady frame, counted at malloc so that the libraries' count too (goal 0).
//
// Scenes: a full-screen opaque colour; a full-screen textured background; 200
// widgets (100 images, 80 texts, 20 raw images) on that background (goal at
// 2340 x 1080: at most 4 ms); 1,000 widgets at 1334 x 750 (goal: at most 8 ms).
// Texts: the first frame of a long static text (goal: 100 KB within 50 ms, growing
// linearly), and a text that grows by a line a frame (goal: the cost of the line).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>

#include "engine/assets/texture.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/layout.h"
#include "engine/ui/raw_image.h"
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

// A picture of 1024 x 512 with soft gradients, as a screen's background.
engine::Texture2D* Backdrop() {
  static engine::Texture2D* t = [] {
    auto* tex = new engine::Texture2D(0, 0);
    std::vector<std::uint8_t> px(1024 * 512 * 4);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 1024; ++x) {
        std::uint8_t* p = &px[(y * 1024 + x) * 4];
        p[0] = static_cast<std::uint8_t>(x / 4);
        p[1] = static_cast<std::uint8_t>(y / 2);
        p[2] = static_cast<std::uint8_t>((x + y) / 6);
        p[3] = 255;
      }
    tex->SetPixels(1024, 512, std::move(px));
    return tex;
  }();
  return t;
}

enum class Background { None, Colour, Texture };

GameObject* BuildCanvas(Background background) {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::CanvasScaler>()->matchWidthOrHeight = 1;
  if (background != Background::None) {
    GameObject* back = GameObject::Create("Background", canvas);
    back->AddComponent<engine::RectTransform>()->layout = RectLayout{{0, 0}, {1, 1}, {0, 0}, {0, 0}};
    if (background == Background::Colour)
      back->AddComponent<engine::Image>()->color = {0.1f, 0.15f, 0.2f, 1};
    else
      back->AddComponent<engine::RawImage>()->set_texture(Backdrop());
  }
  return canvas;
}

// `count` widgets in the proportions of 100 images, 80 texts and 20 raw images.
void AddWidgets(GameObject* canvas, int count) {
  auto place = [](GameObject* go, int i, engine::Vector2 size) {
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->layout = RectLayout{{0, 0}, {0, 0}, {20.0f + (i % 10) * 130, 20.0f + (i / 10 % 20) * 36}, size};
    rt->pivot = {0, 0};
  };
  const int sets = count / 200;
  for (int i = 0; i < 100 * sets; ++i) {
    GameObject* go = GameObject::Create("Image" + std::to_string(i), canvas);
    place(go, i, {120, 30});
    auto* image = go->AddComponent<engine::Image>();
    image->color = {0.1f + 0.008f * i, 0.4f, 0.6f, i % 3 ? 1.0f : 0.6f};
    if (i % 4 == 0) {
      image->type = engine::ImageType::Filled;
      image->fillAmount = 0.25f + (i % 3) * 0.25f;
    }
  }
  for (int i = 0; i < 80 * sets; ++i) {
    GameObject* go = GameObject::Create("Text" + std::to_string(i), canvas);
    place(go, i, {120, 30});
    auto* text = go->AddComponent<engine::Text>();
    text->text = i % 2 ? "港口公告 " + std::to_string(i) : "harbor notice " + std::to_string(i);
    text->fontSize = 16;
    text->color = {1, 1, 1, 1};
    text->alignment = engine::TextAnchor::MiddleCenter;
  }
  for (int i = 0; i < 20 * sets; ++i) {
    GameObject* go = GameObject::Create("Raw" + std::to_string(i), canvas);
    place(go, i * 5, {64, 64});
    auto* raw = go->AddComponent<engine::RawImage>();
    raw->set_texture(Checker());
    raw->uvRect = {0, 0, 0.5f, 0.5f};
  }
}

// Arguments: width, height, background, widgets.
void BM_RenderCanvas(benchmark::State& state) {
  engine::Application::Reset();
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  AddWidgets(BuildCanvas(static_cast<Background>(state.range(2))), static_cast<int>(state.range(3)));
  engine::UiRenderer renderer(width, height, CONCH_UI_FONT);
  const engine::Vector2 screen{static_cast<float>(width), static_cast<float>(height)};
  for (int i = 0; i < 3; ++i) {  // warm the text and texture caches
    engine::LayoutCanvases(screen);
    renderer.Render();
  }
  long before = gAllocations.load();
  long frames = 0;
  for (auto _ : state) {
    engine::LayoutCanvases(screen);
    renderer.Render();
    benchmark::DoNotOptimize(renderer.pixels());
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames);
  engine::Scene::DestroyAll();
}
BENCHMARK(BM_RenderCanvas)
    ->ArgNames({"w", "h", "background", "widgets"})
    ->Args({1334, 750, static_cast<int>(Background::None), 200})
    ->Args({1334, 750, static_cast<int>(Background::Colour), 0})
    ->Args({2340, 1080, static_cast<int>(Background::Colour), 0})
    ->Args({1334, 750, static_cast<int>(Background::Texture), 0})
    ->Args({2340, 1080, static_cast<int>(Background::Texture), 0})
    ->Args({1334, 750, static_cast<int>(Background::Texture), 200})
    ->Args({2340, 1080, static_cast<int>(Background::Texture), 200})
    ->Args({1334, 750, static_cast<int>(Background::Texture), 1000})
    ->Unit(benchmark::kMillisecond);

// Lines of about 60 bytes, mixed English and Chinese, as a chat log holds.
std::string LogLines(std::size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) s += "line " + std::to_string(i) + ": the harbor opens at dawn 港口公告\n";
  s.resize(bytes);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();  // whole characters
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

GameObject* LongText(const std::string& content) {
  GameObject* canvas = BuildCanvas(Background::None);
  GameObject* go = GameObject::Create("Log", canvas);
  go->AddComponent<engine::RectTransform>()->layout = RectLayout{{0, 0}, {1, 1}, {0, 0}, {-40, -40}};
  auto* text = go->AddComponent<engine::Text>();
  text->text = content;
  text->fontSize = 16;
  return go;
}

// Argument: kilobytes of text. The first frame of a static text of that size.
void BM_FirstFrameOfLongText(benchmark::State& state) {
  engine::Application::Reset();
  const std::string content = LogLines(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) {
    state.PauseTiming();
    LongText(content);
    engine::UiRenderer renderer(1334, 750, CONCH_UI_FONT);
    engine::LayoutCanvases({1334, 750});
    state.ResumeTiming();
    renderer.Render();
    state.PauseTiming();
    engine::Scene::DestroyAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrameOfLongText)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument: kilobytes already shown. A frame after one line is appended.
void BM_AppendALine(benchmark::State& state) {
  engine::Application::Reset();
  GameObject* go = LongText(LogLines(static_cast<std::size_t>(state.range(0)) * 1024));
  auto* text = go->GetComponent<engine::Text>();
  engine::UiRenderer renderer(1334, 750, CONCH_UI_FONT);
  engine::LayoutCanvases({1334, 750});
  renderer.Render();
  for (auto _ : state) {
    text->text += "one more line of the log 港口\n";
    renderer.Render();
  }
  engine::Scene::DestroyAll();
}
BENCHMARK(BM_AppendALine)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
