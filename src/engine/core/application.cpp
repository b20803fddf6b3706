/*
 * Drives the main loop: Run paces time and calls RunFrame until a quit or the frame limit, then
 * tears the scene down. RunFrame advances the shared clock and takes the components through the
 * hook passes, with ComponentAccess deciding which of them may be called. Settings and registered
 * hooks sit in one AppState behind State(), and Reset returns that state and the clock to their
 * defaults.
 */
#include "engine/core/application.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "engine/core/time.h"

namespace engine {

// Lets the frame loop see the lifecycle flags of a component. `live_` is true exactly
// while the component is active and enabled, and reading it keeps the frame loop
// from touching the scene object of every component.
struct ComponentAccess {
  static void StartIfNeeded(Component& c) {
    // A component that is not live keeps started_ false, so its Start is put off rather than lost.
    if (c.started_ || !c.live_) return;
    c.started_ = true;
    c.Start();
  }
  static bool Running(const Component& c) { return c.started_ && c.live_; }
};

namespace {

struct AppState {
  std::atomic<bool> quitting{false};
  std::atomic<int> exitCode{0};
  int targetFrameRate = 60;
  double fixedAccumulator = 0;
  std::vector<std::function<void()>> startHooks, endHooks, shutdownHooks;
};

AppState& State() {
  // Allocated once and never deleted, so it stays usable during static destruction; the second
  // static registers Reset on the first call only.
  static AppState* s = new AppState;
  [[maybe_unused]] static const bool reset = engine::OnRunReset(&Application::Reset);
  return *s;
}

void RunHooks(const std::vector<std::function<void()>>& hooks) {
  for (std::size_t i = 0; i < hooks.size(); ++i) hooks[i]();
}

}  // namespace

void Application::Quit(int code) {
  // The code is stored before the flag, so a thread that sees quitting also sees its exit code.
  State().exitCode.store(code);
  State().quitting.store(true);
}
bool Application::quitting() { return State().quitting.load(); }
int Application::exitCode() { return State().exitCode.load(); }
int Application::targetFrameRate() { return State().targetFrameRate; }
// The fallback keeps the division by the rate in Run finite.
void Application::set_targetFrameRate(int fps) { State().targetFrameRate = fps <= 0 ? 60 : fps; }

void Application::AddHook(FramePhase phase, std::function<void()> fn) {
  AppState& s = State();
  (phase == FramePhase::Start ? s.startHooks
   : phase == FramePhase::End ? s.endHooks
                              : s.shutdownHooks)
      .push_back(std::move(fn));
}

void Application::RunFrame(double dt) {
  AppState& s = State();
  FrameClock& c = Clock();
  ++c.frameCount;
  c.unscaledDeltaTime = dt;
  c.unscaledTime += dt;
  c.deltaTime = dt * c.timeScale;
  c.time += c.deltaTime;

  RunHooks(s.startHooks);
  // A component that goes live after this pass has started_ false, so Running holds it back until
  // a later frame starts it.
  if (Scene::TakeStartsDue()) Scene::ForEachComponent([](Component& comp) { ComponentAccess::StartIfNeeded(comp); });

  s.fixedAccumulator += c.deltaTime;
  // With a delta of 0.05 and a step of 0.02, two steps run and about 0.01 carries over to the next
  // frame. The test for a positive step prevents an endless loop.
  while (s.fixedAccumulator >= c.fixedDeltaTime && c.fixedDeltaTime > 0) {
    s.fixedAccumulator -= c.fixedDeltaTime;
    Scene::ForEachWithHook(FrameHook::FixedUpdate, [](Component& comp) {
      if (ComponentAccess::Running(comp)) comp.FixedUpdate();
    });
  }
  Scene::ForEachWithHook(FrameHook::Update, [](Component& comp) {
    if (ComponentAccess::Running(comp)) comp.Update();
  });
  tasks::ResumeFrame();
  Scene::ForEachWithHook(FrameHook::LateUpdate, [](Component& comp) {
    if (ComponentAccess::Running(comp)) comp.LateUpdate();
  });
  RunHooks(s.endHooks);  // the frame is drawn before end-of-frame waits resume
  tasks::ResumeEndOfFrame();
  Scene::ProcessPendingDestroys();
}

int Application::Run(const LoopOptions& options) {
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  std::int64_t frames = 0;
  Clock().virtualTime = options.virtualClock;
  while (!quitting()) {
    if (options.maxFrames >= 0 && frames >= options.maxFrames) break;
    double frameTime = 1.0 / targetFrameRate();
    double dt = frameTime;
    if (!options.virtualClock) {
      // The deadline counts from the last wake-up, so a slow frame is not made up by shorter
      // sleeps later; its real length simply reaches RunFrame as a larger dt.
      auto deadline = last + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(frameTime));
      std::this_thread::sleep_until(deadline);
      auto now = clock::now();
      dt = std::chrono::duration<double>(now - last).count();
      last = now;
    }
    RunFrame(dt);
    ++frames;
  }
  // Quit hooks run while every object still exists; the exit code is read last, so a hook that
  // calls Quit can still change it.
  Scene::ForEachComponent([](Component& comp) { comp.OnApplicationQuit(); });
  Scene::DestroyAll();
  RunHooks(State().shutdownHooks);
  return exitCode();
}

void Application::Reset() {
  AppState& s = State();
  s.quitting = false;
  s.exitCode = 0;
  s.targetFrameRate = 60;
  s.fixedAccumulator = 0;
  s.startHooks.clear();
  s.endHooks.clear();
  s.shutdownHooks.clear();
  Clock() = FrameClock{};
}

}  // namespace engine
