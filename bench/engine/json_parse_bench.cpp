// The depth-checked JSON parse next to a plain nlohmann parse of the same text,
// on the shapes that come from outside: a manifest of 20,000 bundles, a prefab
// with 200,000 children and 2,000 values nested 64 deep. Prints the best of five runs of
// each and their ratio (goal: at most 1.2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/json_text.h"

namespace {

std::string Manifest(int bundles) {
  std::string text = R"({"bundles":{)";
  for (int i = 0; i < bundles; ++i) {
    if (i) text += ',';
    text +=
        "\"b" + std::to_string(i) + ".ab\":{\"dependencies\":[\"b" + std::to_string(i / 2) + ".ab\",\"shared.ab\"]}";
  }
  return text + "}}";
}

std::string Prefab(int children) {
  std::string text = R"({"name":"root","children":[)";
  for (int i = 0; i < children; ++i) {
    if (i) text += ',';
    text += R"({"name":"n","components":[{"type":"Text","text":"hello"}]})";
  }
  return text + "]}";
}

std::string Nested(int levels, int copies) {
  std::string one;
  for (int i = 0; i < levels; ++i) one += R"({"a":[)";
  one += "1";
  for (int i = 0; i < levels; ++i) one += "]}";
  std::string text = "[";
  for (int i = 0; i < copies; ++i) text += (i ? "," : "") + one;
  return text + "]";
}

double BestSeconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto began = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  return best;
}

}  // namespace

int main() {
  struct Shape {
    const char* name;
    std::string text;
  };
  const Shape shapes[] = {
      {"manifest 20000", Manifest(20000)},
      {"prefab 200000", Prefab(200000)},
      {"nested 32x2000", Nested(32, 2000)},
  };
  std::printf("%-16s %10s %14s %14s %8s\n", "text", "bytes", "conch ms", "plain ms", "ratio");
  for (const Shape& s : shapes) {
    std::size_t sink = 0;
    const double conch = BestSeconds([&] { sink += engine::ParseJson(s.text).size(); });
    const double plain = BestSeconds([&] { sink += nlohmann::json::parse(s.text).size(); });
    std::printf("%-16s %10zu %14.2f %14.2f %8.2f\n", s.name, s.text.size(), conch * 1e3, plain * 1e3, conch / plain);
    if (sink == 0) return 1;
  }
  std::printf("goal: ratio at most 1.2\n");
  return 0;
}
