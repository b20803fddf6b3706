#include "engine/core/run_state.h"

#include <mutex>
#include <vector>

#include "engine/core/scene.h"

namespace engine {
namespace {

struct Resets {
  std::mutex lock;
  std::vector<std::function<void()>> all;
};

Resets& Registry() {
  static Resets* r = new Resets;  // registered from other statics' initialisers
  return *r;
}

}  // namespace

bool OnRunReset(std::function<void()> reset) {
  Resets& r = Registry();
  std::lock_guard g(r.lock);
  r.all.push_back(std::move(reset));
  return true;
}

void ResetRunState() {
  Resets& r = Registry();
  // A reset may make another piece register (first use); it runs in this pass too.
  for (std::size_t i = 0;; ++i) {
    std::function<void()> reset;
    {
      std::lock_guard g(r.lock);
      if (i >= r.all.size()) return;
      reset = r.all[i];
    }
    reset();
  }
}

RunStateScope::RunStateScope() {
  Scene::DestroyAll();
  ResetRunState();
}

RunStateScope::~RunStateScope() {
  Scene::DestroyAll();
  ResetRunState();
}

}  // namespace engine
