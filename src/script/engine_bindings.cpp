// Debug, Application and Time, and the registration of the engine's whole surface.
#include "script/engine_bindings.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "script/adapt.h"
#include "script/containers.h"
#include "script/engine_bindings_internal.h"
#include "script/number_text.h"
#include "script/task_object.h"

namespace script {
namespace {

// ---- Debug: any number of values of any type, as one line ----------------------

std::string Message(lua_State* L) {
  std::string text;
  // The count comes from the stack top, so nil arguments are included: three values give three
  // parts and two spaces, and no arguments give an empty line.
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) {
    if (i > 1) text += ' ';
    text += ValueText(L, i);
  }
  return text;
}

// The log type is a template parameter because Fn takes a function as a template argument, so each
// level needs a function of its own.
template <engine::LogType Type>
int DebugLog(lua_State* L) {
  engine::Log(Type, Message(L));
  return 0;
}

// ---- Application and Time -------------------------------------------------------

void Quit(std::optional<int> code) { engine::Application::Quit(code.value_or(0)); }

double TimeTime() { return engine::Clock().time; }
double TimeDelta() { return engine::Clock().deltaTime; }
// Script numbers are doubles, which hold whole numbers exactly up to 2^53.
double TimeFrameCount() { return static_cast<double>(engine::Clock().frameCount); }
double TimeFixedDelta() { return engine::Clock().fixedDeltaTime; }
double TimeScale() { return engine::Clock().timeScale; }
void SetTimeScale(double v) {
  // Written as a negation so that NaN, which fails every comparison, is refused along with
  // negative values; 0 is accepted.
  if (!(v >= 0)) throw ScriptError("time scale " + NumberText(v) + " is not a number of 0 or more");
  engine::Clock().timeScale = v;
}

}  // namespace

void RegisterEngineBindings(lua_State* L) {
  // A second call for the same state ends here, before any class is built again.
  if (!FirstRegistration(L, "engine")) return;
  // Comes first because classes registered further down name Object as their base. It has a
  // registration key of its own, so it may already have run.
  RegisterCore(L);
  ClassBuilder<>(L, "Debug")
      .Static("Log", Fn<&DebugLog<engine::LogType::Log>>)
      .Static("LogWarning", Fn<&DebugLog<engine::LogType::Warning>>)
      .Static("LogError", Fn<&DebugLog<engine::LogType::Error>>);
  ClassBuilder<>(L, "Application")
      .Static("Quit", Fn<&Quit>)
      .StaticProperty("targetFrameRate", Fn<&engine::Application::targetFrameRate>,
                      Fn<&engine::Application::set_targetFrameRate>);
  // Only timeScale can be assigned; the values are read from the clock at each access, not stored
  // in the script state.
  ClassBuilder<>(L, "Time")
      .StaticProperty("time", Fn<&TimeTime>)
      .StaticProperty("deltaTime", Fn<&TimeDelta>)
      .StaticProperty("frameCount", Fn<&TimeFrameCount>)
      .StaticProperty("fixedDeltaTime", Fn<&TimeFixedDelta>)
      .StaticProperty("timeScale", Fn<&TimeScale>, Fn<&SetTimeScale>);
  RegisterTimerBindings(L);
  RegisterGameObjectBindings(L);
  RegisterEngineAssetBindings(L);
  RegisterTaskClass(L);
  RegisterContainers(L);
}

}  // namespace script
