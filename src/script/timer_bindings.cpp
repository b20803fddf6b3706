// Timer: script code run once after a delay (Timer.After) or every frame
// (Timer.Every) until stopped (timer:Stop()).
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "script/adapt.h"
#include "script/engine_bindings_internal.h"

namespace script {
namespace {

struct ScriptTimer {
  Function fn;
  double at = 0;  // Time.time at which After fires
  bool every = false;
  bool stopped = false;
};

// Runs the timers of the script world each frame; lives on a hidden root object.
class TimerHost : public engine::Component {
 public:
  std::vector<std::shared_ptr<ScriptTimer>> timers;
  void Update() override {
    std::size_t n = timers.size();
    for (std::size_t i = 0; i < n; ++i) {
      auto t = timers[i];
      if (t->stopped) continue;
      if (t->every) {
        t->fn();
      } else if (engine::Clock().time >= t->at) {
        t->stopped = true;
        t->fn();
      }
    }
    std::erase_if(timers, [](const auto& t) { return t->stopped; });
  }
  const char* TypeName() const override { return "TimerHost"; }
};

TimerHost* Host() {
  engine::GameObject* go = engine::GameObject::Find("[timers]");
  if (!go) {
    go = engine::GameObject::Create("[timers]");
    go->DontDestroyOnLoad();
  }
  if (auto* h = go->GetComponent<TimerHost>()) return h;
  return go->AddComponent<TimerHost>();
}

std::shared_ptr<ScriptTimer> Start(double seconds, bool every, Function fn) {
  auto t = std::make_shared<ScriptTimer>();
  t->fn = std::move(fn);
  if (!t->fn) throw ScriptError("bad argument: expected a function to run");
  t->at = engine::Clock().time + seconds;
  t->every = every;
  Host()->timers.push_back(t);
  return t;
}

std::shared_ptr<ScriptTimer> After(double seconds, Function fn) { return Start(seconds, false, std::move(fn)); }
std::shared_ptr<ScriptTimer> Every(Function fn) { return Start(0, true, std::move(fn)); }
void Stop(ScriptTimer& t) { t.stopped = true; }

}  // namespace

void RegisterTimerBindings(lua_State* L) {
  ClassBuilder<ScriptTimer>(L, "Timer")
      .Static("After", Fn<&After>)
      .Static("Every", Fn<&Every>)
      .Method("Stop", Fn<&Stop>);
}

}  // namespace script
