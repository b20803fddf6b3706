#include "script/engine_bindings.h"

#include <memory>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/material.h"
#include "engine/core/time.h"
#include "engine/ui/texture.h"
#include "engine/ui/ui.h"
#include "script/binding.h"
#include "script/containers.h"
#include "script/function_ref.h"
#include "script/number_text.h"
#include "script/task_object.h"

namespace script {
namespace {

// ---- Debug ----------------------------------------------------------------------

std::string Message(lua_State* L) {
  std::string text;
  for (int i = 1, n = lua_gettop(L); i <= n; ++i) text += (i > 1 ? " " : "") + ValueText(L, i);
  return text;
}

int DebugLog(lua_State* L) {
  engine::Log(engine::LogType::Log, Message(L));
  return 0;
}
int DebugLogWarning(lua_State* L) {
  engine::Log(engine::LogType::Warning, Message(L));
  return 0;
}
int DebugLogError(lua_State* L) {
  engine::Log(engine::LogType::Error, Message(L));
  return 0;
}

// ---- Application and Time -------------------------------------------------------

int Quit(lua_State* L) {
  engine::Application::Quit(lua_isnoneornil(L, 1) ? 0 : CheckInt(L, 1));
  return 0;
}
int TargetFrameRate(lua_State* L) {
  lua_pushinteger(L, engine::Application::targetFrameRate());
  return 1;
}
int SetTargetFrameRate(lua_State* L) {
  engine::Application::set_targetFrameRate(CheckInt(L, 1));
  return 0;
}

int TimeTime(lua_State* L) {
  lua_pushnumber(L, engine::Clock().time);
  return 1;
}
int TimeDelta(lua_State* L) {
  lua_pushnumber(L, engine::Clock().deltaTime);
  return 1;
}
int TimeFrameCount(lua_State* L) {
  lua_pushnumber(L, static_cast<double>(engine::Clock().frameCount));
  return 1;
}
int TimeFixedDelta(lua_State* L) {
  lua_pushnumber(L, engine::Clock().fixedDeltaTime);
  return 1;
}
int TimeScale(lua_State* L) {
  lua_pushnumber(L, engine::Clock().timeScale);
  return 1;
}
int SetTimeScale(lua_State* L) {
  double v = CheckNumber(L, 1);
  if (!(v >= 0)) throw ScriptError("time scale " + NumberText(v) + " is not a number of 0 or more");
  engine::Clock().timeScale = v;
  return 0;
}

// ---- Timer: code run later or every frame ---------------------------------------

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

int PushTimer(lua_State* L, double seconds, bool every, int fnIndex) {
  auto t = std::make_shared<ScriptTimer>();
  t->fn = Function::FromStack(L, fnIndex);
  if (!t->fn) throw ScriptError("bad argument: expected a function to run");
  t->at = engine::Clock().time + seconds;
  t->every = every;
  Host()->timers.push_back(t);
  PushShared(L, t);
  return 1;
}

int TimerAfter(lua_State* L) { return PushTimer(L, CheckNumber(L, 1), false, 2); }
int TimerEvery(lua_State* L) { return PushTimer(L, 0, true, 1); }
int TimerStop(lua_State* L) {
  CheckShared<ScriptTimer>(L, 1)->stopped = true;
  return 0;
}

// ---- GameObject and Component ---------------------------------------------------

engine::GameObject* Go(lua_State* L) { return CheckObject<engine::GameObject>(L, 1); }

int GoNew(lua_State* L) {
  std::string name = lua_isnoneornil(L, 1) ? "New Game Object" : CheckString(L, 1);
  auto* parent = CheckObject<engine::GameObject>(L, 2, true);
  PushObject(L, engine::GameObject::Create(name, parent));
  return 1;
}
int GoFind(lua_State* L) {
  PushObject(L, engine::GameObject::Find(CheckString(L, 1)));
  return 1;
}
int GoDestroy(lua_State* L) {
  engine::GameObject::Destroy(CheckEngineObject(L, 1));
  return 0;
}
int GoSetActive(lua_State* L) {
  Go(L)->SetActive(CheckBool(L, 2));
  return 0;
}
int GoActiveSelf(lua_State* L) {
  lua_pushboolean(L, Go(L)->activeSelf());
  return 1;
}
int GoFindChild(lua_State* L) {
  PushObject(L, Go(L)->FindChild(CheckString(L, 2)));
  return 1;
}
int GoParent(lua_State* L) {
  PushObject(L, Go(L)->parent());
  return 1;
}
int GoAddComponent(lua_State* L) {
  engine::GameObject* go = Go(L);
  const ClassInfo* cls = CheckClass(L, 2);
  if (!cls->addComponent) throw ScriptError("failed to add component '" + cls->name + "': it is not a component class");
  PushObject(L, cls->addComponent(go));
  return 1;
}
int GoGetComponent(lua_State* L) {
  engine::GameObject* go = Go(L);
  const ClassInfo* cls = CheckClass(L, 2);
  if (!cls->getComponent) throw ScriptError("failed to get component '" + cls->name + "': it is not a component class");
  PushObject(L, cls->getComponent(go));
  return 1;
}

int ObjName(lua_State* L) {
  PushString(L, CheckEngineObject(L, 1)->name());
  return 1;
}
int ObjSetName(lua_State* L) {
  CheckEngineObject(L, 1)->set_name(CheckString(L, 2));
  return 0;
}

engine::Component* Comp(lua_State* L) { return CheckObject<engine::Component>(L, 1); }
int CompGameObject(lua_State* L) {
  PushObject(L, Comp(L)->gameObject());
  return 1;
}
int CompEnabled(lua_State* L) {
  lua_pushboolean(L, Comp(L)->enabled());
  return 1;
}
int CompSetEnabled(lua_State* L) {
  Comp(L)->set_enabled(CheckBool(L, 2));
  return 0;
}

// ---- UI widgets -----------------------------------------------------------------

int TextGet(lua_State* L) {
  PushString(L, CheckObject<engine::Text>(L, 1)->text);
  return 1;
}
int TextSet(lua_State* L) {
  CheckObject<engine::Text>(L, 1)->text = lua_type(L, 2) == LUA_TNUMBER ? NumberText(lua_tonumber(L, 2)) : CheckString(L, 2);
  return 0;
}
int FillGet(lua_State* L) {
  lua_pushnumber(L, CheckObject<engine::Image>(L, 1)->fillAmount);
  return 1;
}
int FillSet(lua_State* L) {
  CheckObject<engine::Image>(L, 1)->fillAmount = static_cast<float>(CheckNumber(L, 2));
  return 0;
}
int ImageMaterial(lua_State* L) {
  PushObject(L, CheckObject<engine::Image>(L, 1)->material());
  return 1;
}
int ImageCreateOwnMaterial(lua_State* L) {
  PushObject(L, CheckObject<engine::Image>(L, 1)->CreateOwnMaterial(CheckString(L, 2)));
  return 1;
}

// ---- Material -------------------------------------------------------------------

engine::Material* Mat(lua_State* L) { return CheckObject<engine::Material>(L, 1); }
int MatShader(lua_State* L) {
  PushString(L, Mat(L)->shaderName());
  return 1;
}
int MatSetFloat(lua_State* L) {
  engine::Material* m = Mat(L);
  m->SetFloat(CheckString(L, 2), static_cast<float>(CheckNumber(L, 3)));
  return 0;
}
int MatGetFloat(lua_State* L) {
  engine::Material* m = Mat(L);
  lua_pushnumber(L, m->GetFloat(CheckString(L, 2)));
  return 1;
}
int MatHasFloat(lua_State* L) {
  engine::Material* m = Mat(L);
  lua_pushboolean(L, m->HasFloat(CheckString(L, 2)));
  return 1;
}

int TextAssetText(lua_State* L) {
  PushString(L, CheckObject<engine::TextAsset>(L, 1)->bytes);
  return 1;
}
int TextureWidth(lua_State* L) {
  lua_pushinteger(L, CheckObject<engine::Texture2D>(L, 1)->width());
  return 1;
}
int TextureHeight(lua_State* L) {
  lua_pushinteger(L, CheckObject<engine::Texture2D>(L, 1)->height());
  return 1;
}

int MatchGet(lua_State* L) {
  lua_pushnumber(L, CheckObject<engine::CanvasScaler>(L, 1)->matchWidthOrHeight);
  return 1;
}
int MatchSet(lua_State* L) {
  CheckObject<engine::CanvasScaler>(L, 1)->matchWidthOrHeight = static_cast<float>(CheckNumber(L, 2));
  return 0;
}

template <class T>
void ComponentClass(lua_State* L, const char* name, const std::function<void(ClassBuilder&)>& members = {}) {
  ClassBuilder b(L, name, "Component");
  b.For<T>().Component([](engine::GameObject* go) -> engine::Component* { return go->AddComponent<T>(); },
                       [](engine::GameObject* go) -> engine::Component* { return go->GetComponent<T>(); });
  if (members) members(b);
}

}  // namespace

void RegisterEngineBindings(lua_State* L) {
  if (!FirstRegistration(L, "engine")) return;
  RegisterCore(L);
  ClassBuilder(L, "Debug").Static("Log", DebugLog).Static("LogWarning", DebugLogWarning).Static("LogError", DebugLogError);
  ClassBuilder(L, "Application")
      .Static("Quit", Quit)
      .StaticProperty("targetFrameRate", TargetFrameRate, SetTargetFrameRate);
  ClassBuilder(L, "Time")
      .StaticProperty("time", TimeTime)
      .StaticProperty("deltaTime", TimeDelta)
      .StaticProperty("frameCount", TimeFrameCount)
      .StaticProperty("fixedDeltaTime", TimeFixedDelta)
      .StaticProperty("timeScale", TimeScale, SetTimeScale);
  ClassBuilder(L, "Timer").For<ScriptTimer>().Static("After", TimerAfter).Static("Every", TimerEvery).Method("Stop", TimerStop);
  ClassBuilder::Extend(L, "Object").Property("name", ObjName, ObjSetName);
  ClassBuilder::Extend(L, "Component")
      .For<engine::Component>()
      .Property("gameObject", CompGameObject)
      .Property("enabled", CompEnabled, CompSetEnabled);
  ClassBuilder(L, "GameObject", "Object")
      .For<engine::GameObject>()
      .Constructor(GoNew)
      .Static("Find", GoFind)
      .Static("Destroy", GoDestroy)
      .Method("SetActive", GoSetActive)
      .Property("activeSelf", GoActiveSelf)
      .Method("FindChild", GoFindChild)
      .Property("parent", GoParent)
      .Method("AddComponent", GoAddComponent)
      .Method("GetComponent", GoGetComponent);
  ComponentClass<engine::Text>(L, "Text", [](ClassBuilder& b) { b.Property("text", TextGet, TextSet); });
  ClassBuilder(L, "Material", "Object")
      .For<engine::Material>()
      .Property("shaderName", MatShader)
      .Method("SetFloat", MatSetFloat)
      .Method("GetFloat", MatGetFloat)
      .Method("HasFloat", MatHasFloat);
  ClassBuilder(L, "TextAsset", "Object").For<engine::TextAsset>().Property("text", TextAssetText);
  ClassBuilder(L, "Texture2D", "Object")
      .For<engine::Texture2D>()
      .Property("width", TextureWidth)
      .Property("height", TextureHeight);
  ComponentClass<engine::Image>(L, "Image", [](ClassBuilder& b) {
    b.Property("fillAmount", FillGet, FillSet)
        .Property("material", ImageMaterial)
        .Method("CreateOwnMaterial", ImageCreateOwnMaterial);
  });
  ComponentClass<engine::Canvas>(L, "Canvas");
  ComponentClass<engine::CanvasScaler>(L, "CanvasScaler",
                                       [](ClassBuilder& b) { b.Property("matchWidthOrHeight", MatchGet, MatchSet); });
  RegisterTaskClass(L);
  RegisterContainers(L);
}

}  // namespace script
