#include "components/lua_behaviour.h"

#include "component_fixture.h"
#include "engine/core/game_object.h"

namespace components::testing {
namespace {

// Records every callback into `calls`, marking a call whose argument is not the
// bound table with "!".
const char* kRecordingBind = R"lua(
calls = {}
function bind(lb)
  calls[#calls + 1] = "bind"
  local t = {}
  lb.component = t
  for _, name in ipairs({"Start", "Enable", "Disable", "Update", "LateUpdate", "FixedUpdate", "Destroy"}) do
    lb["on" .. name] = function(self) calls[#calls + 1] = name .. (rawequal(self, t) and "" or "!") end
  end
end
function Calls() return table.concat(calls, " ") end
)lua";

class LuaBehaviourTest : public ComponentTest {};

// Guards against lifecycle moments reaching scripts out of order, twice, or without the bound table.
TEST_F(LuaBehaviourTest, ForwardsLifecycleInOrderWithTheBoundTable) {
  ASSERT_EQ(Run(kRecordingBind), "");
  ASSERT_EQ(Run("go = GameObject.New('Thing'); lb = go:AddComponent(LuaBehaviour)"), "");
  EXPECT_EQ(Eval("Calls()"), "bind Enable");
  engine::Application::RunFrame(0.02);
  EXPECT_EQ(Eval("Calls()"), "bind Enable Start FixedUpdate Update LateUpdate");
  ASSERT_EQ(Run("calls = {}; go:SetActive(false); go:SetActive(true); lb.enabled = false"), "");
  EXPECT_EQ(Eval("Calls()"), "Disable Enable Disable");
  ASSERT_EQ(Run("calls = {}; lb.enabled = true; GameObject.Destroy(go)"), "");
  engine::Application::RunFrame(0.01);  // no fixed step this frame
  EXPECT_EQ(Eval("Calls()"), "Enable Update LateUpdate Disable Destroy");
}

// Guards against "bind" running in another script state (the newest one) than the
// one whose script added the component.
TEST_F(LuaBehaviourTest, BindRunsInTheStateThatAddedTheComponent) {
  ASSERT_EQ(Run(kRecordingBind), "");
  script::ScriptState newer;
  script::RegisterEngineBindings(newer.L());
  RegisterComponentBindings(newer.L());
  ASSERT_EQ(testsupport::RunChunk(newer.L(), kRecordingBind), "");
  ASSERT_EQ(Run("go = GameObject.New('Thing'); lb = go:AddComponent(LuaBehaviour)"), "");
  EXPECT_EQ(Eval("Calls()"), "bind Enable");
  EXPECT_EQ(testsupport::EvalChunk(newer.L(), "Calls()"), "");
}

// Guards against the bound table staying referenced (and alive) after destruction.
TEST_F(LuaBehaviourTest, DestroyReleasesTheBoundTable) {
  ASSERT_EQ(Run(kRecordingBind), "");
  ASSERT_EQ(Run("go = GameObject.New('Thing'); lb = go:AddComponent(LuaBehaviour)"), "");
  auto* lb = engine::GameObject::Find("Thing")->GetComponent<LuaBehaviour>();
  ASSERT_TRUE(lb->component);
  lb->OnDestroy();
  EXPECT_FALSE(lb->component);
  EXPECT_EQ(Eval("Calls()"), "bind Enable Destroy");
  EXPECT_EQ(Eval("lb.component"), "nil");
}

// Guards against disable and destroy calling into a closed script state.
TEST_F(LuaBehaviourTest, DisableAndDestroyAfterTheStateIsGoneCallNothing) {
  ASSERT_EQ(Run(kRecordingBind), "");
  ASSERT_EQ(Run("go = GameObject.New('Thing'); go:AddComponent(LuaBehaviour)"), "");
  engine::GameObject* go = engine::GameObject::Find("Thing");
  state.reset();
  go->SetActive(false);
  engine::GameObject::DestroyImmediate(go);  // ASan reports any touch of the freed state
  EXPECT_EQ(engine::GameObject::Find("Thing"), nullptr);
}

// Guards against calling "bind" through a missing state or function instead of logging the miss.
TEST_F(LuaBehaviourTest, MissingStateOrBindIsLoggedAndSkipped) {
  ASSERT_EQ(Run("go = GameObject.New('NoBind'); go:AddComponent(LuaBehaviour)"), "");
  EXPECT_EQ(Logged("Warning: script function 'bind' not found"), 1);
  state.reset();
  engine::GameObject::Create("Early")->AddComponent<LuaBehaviour>();
  EXPECT_EQ(Logged("Warning: LuaBehaviour.Awake bind skipped, no script state: 'Early'"), 1);
  engine::Application::RunFrame(0.02);  // and nothing runs later either
}

// Guards against one failing script callback stopping the others or vanishing unlogged.
TEST_F(LuaBehaviourTest, ScriptErrorInOneCallbackLeavesTheOthersRunning) {
  ASSERT_EQ(Run(R"lua(
    ran = 0
    function bind(lb)
      if lb.gameObject.name == "Bad" then
        lb.onUpdate = function() error("update broke") end
      else
        lb.onUpdate = function() ran = ran + 1 end
      end
    end
    GameObject.New("Bad"):AddComponent(LuaBehaviour)
    GameObject.New("Good"):AddComponent(LuaBehaviour)
  )lua"),
            "");
  engine::Application::RunFrame(0.02);
  engine::Application::RunFrame(0.02);
  EXPECT_EQ(Eval("ran"), "2");
  EXPECT_EQ(Logged("update broke|stack traceback:"), 2);
}

// Guards against ValueData fields not round-tripping or holding a destroyed object.
TEST_F(LuaBehaviourTest, ValueDataRecordsAndValues) {
  ASSERT_EQ(Run(R"lua(
    function bind(lb) end
    lb = GameObject.New("Holder"):AddComponent(LuaBehaviour)
    target = GameObject.New("Target")
    v = ValueData.New()
    v.key = "speed"; v.value = 2.5; v.strValue = "fast"; v.boolValue = true; v.type = 3; v.objValue = target
    lb.values = {v, ValueData.New()}
    lb.luaPath = "ui/panel"
  )lua"),
            "");
  EXPECT_EQ(Eval("#lb.values"), "2");
  EXPECT_EQ(Eval("rawequal(lb.values[1], v)"), "true");
  EXPECT_EQ(Eval("lb.values[1].key .. lb.values[1].value .. lb.values[1].strValue .. tostring(v.boolValue) .. v.type"),
            "speed2.5fasttrue3");
  EXPECT_EQ(Eval("lb.values[2].key == '' and lb.values[2].objValue == nil"), "true");
  EXPECT_EQ(Eval("rawequal(v.objValue, target)"), "true");
  EXPECT_EQ(Eval("lb.luaPath"), "ui/panel");
  ASSERT_EQ(Run("GameObject.Destroy(target)"), "");
  engine::Application::RunFrame(0.02);
  EXPECT_EQ(Eval("IsNull(v.objValue)"), "true");
  EXPECT_NE(Run("lb.values = {v, 5}").find("entry 2 is not a ValueData"), std::string::npos);
  EXPECT_EQ(Eval("#lb.values"), "2");  // a rejected write changes nothing
  EXPECT_NE(Run("v.type = 1.5").find("32-bit integer"), std::string::npos);
}

}  // namespace
}  // namespace components::testing
