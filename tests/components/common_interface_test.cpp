/*
 * Tests the CommonInterface functions mostly as scripts call them, by running Lua snippets and
 * comparing the text that Eval or Run returns. Run gives an empty string on success and the error
 * text otherwise. Globals set by one snippet, such as `bytes`, `mesh` or `cam`, are used by later
 * ones in the same test, so the order of the calls matters. A few checks call the C++ functions
 * directly, to watch the Lua stack or to pass a mesh that no script holds.
 */
#include "components/common_interface.h"

#include "component_fixture.h"
#include "components/raw_graphic.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/game_object.h"
#include "engine/platform/device.h"
#include "engine/ui/event_system.h"
#include "engine/ui/event_trigger.h"
#include "script/binding.h"

namespace components::testing {
namespace {

class CommonInterfaceTest : public ComponentTest {};

// Guards against bytes stored at the wrong keys, through metamethods, past the
// array, or with the script stack left unbalanced.
TEST_F(CommonInterfaceTest, SetTableCopiesBytesRaw) {
  // Fresh returns a table whose __newindex counts each write that goes through it. Dump sorts its
  // entries because pairs has no fixed order. Try appends the error to the table's contents, so
  // one string shows both what was stored and what went wrong.
  ASSERT_EQ(Run(R"lua(
    bytes = ByteArray.New(4); bytes[0] = 0; bytes[1] = 127; bytes[2] = 128; bytes[3] = 255
    hits = 0
    function Fresh() return setmetatable({}, {__newindex = function(t, k, v) hits = hits + 1; rawset(t, k, v) end}) end
    function Dump(t) local s = {} for k, v in pairs(t) do s[#s + 1] = k .. "=" .. v end table.sort(s) return table.concat(s, " ") end
    function Try(n) t = Fresh(); local ok, err = pcall(CommonInterface.setTable, t, bytes, n); return Dump(t) .. (ok and "" or " | " .. err) end
  )lua"),
            "");
  struct Case {
    int count;
    const char* stored;
  };
  // The array index shifts by one: byte 0 lands at key 1. A count of 6 stores the four bytes there
  // are before it fails, while a negative count stores nothing.
  const Case cases[] = {
      {0, ""},
      {2, "1=0 2=127"},
      {4, "1=0 2=127 3=128 4=255"},
      {6, "1=0 2=127 3=128 4=255 | failed to copy bytes into a table: count 6 exceeds the 4 bytes of the array"},
      {-1, " | failed to copy bytes into a table: count -1 is negative"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval("Try(" + std::to_string(c.count) + ")"), c.stored) << c.count;
  // Raw writes bypass __newindex, so the counter is still 0 after all the calls above.
  EXPECT_EQ(Eval("hits"), "0");
  // A Lua string is accepted in place of a ByteArray; "A" and "B" are the bytes 65 and 66.
  EXPECT_EQ(Eval("Dump((function() local t = {} CommonInterface.setTable(t, 'AB', 2) return t end)())"), "1=65 2=66");
  lua_State* L = state->L();
  lua_newtable(L);
  int top = lua_gettop(L);
  script::ByteArray b = script::ByteArray::Copy("xyz", 3);
  // A count of 5 exceeds the three bytes and throws. The error is swallowed because only the stack
  // height matters here, and it must be the same after success and failure.
  for (int count : {0, 3, 5}) {
    try {
      CommonInterface::setTable(L, top, b, count);
    } catch (const script::ScriptError&) {
    }
    EXPECT_EQ(lua_gettop(L), top) << count;
  }
  lua_pop(L, 1);
}

// Guards against setUV reading the wrong argument, accepting entries that are not
// 2-vectors, reading past the four entries, or touching a mesh of another size.
TEST_F(CommonInterfaceTest, SetUVReadsFourVectorsFromItsTableArgument) {
  engine::GameObject::Create("Quad")->AddComponent<RawGraphic>();
  ASSERT_EQ(Run(R"lua(
    mesh = GameObject.Find("Quad"):GetComponent(RawGraphic).mesh
    function UV() local s = {} for i, v in ipairs(mesh.uv) do s[i] = v.x .. "," .. v.y end return table.concat(s, " ") end
  )lua"),
            "");
  struct Case {
    const char* call;
    const char* error;  // "" when it succeeds
    const char* uv;
  };
  // The rows share one mesh and depend on their order. Each failing row expects the values set by
  // the third row, which shows that a refused call changes nothing, even when valid entries come
  // before the bad one.
  const Case cases[] = {
      {"CommonInterface.setUV(mesh, {Vector2(1, 0), Vector2(0, 1), Vector2(0, 0), Vector2(1, 1)})", "",
       "1,0 0,1 0,0 1,1"},
      {"CommonInterface.setUV(mesh, {Vector2(0.5, 0), {x = 0, y = 0.5}, Vector2(0, 0), Vector2(1, 1), 'ignored'})", "",
       "0.5,0 0,0.5 0,0 1,1"},
      {"CommonInterface.setUV(mesh, {Vector2(0.25, 0), Vector2(0, 0.25), Vector2(0, 0), Vector2(1, 1)}, {})", "",
       "0.25,0 0,0.25 0,0 1,1"},  // a trailing argument is not taken for the table
      {"CommonInterface.setUV(mesh, {Vector2(0, 0), Vector2(0, 0), Vector2(0, 0)})", "entry 4 is not a 2-vector",
       "0.25,0 0,0.25 0,0 1,1"},
      {"CommonInterface.setUV(mesh, {Vector2(0, 0), 5, Vector2(0, 0), Vector2(0, 0)})", "entry 2 is not a 2-vector",
       "0.25,0 0,0.25 0,0 1,1"},
      {"CommonInterface.setUV(mesh, {Vector2(0, 0), {x = 1}, Vector2(0, 0), Vector2(0, 0)})",
       "entry 2 is not a 2-vector", "0.25,0 0,0.25 0,0 1,1"},
      {"CommonInterface.setUV(mesh, 'no table')", "expected table", "0.25,0 0,0.25 0,0 1,1"},
  };
  for (const Case& c : cases) {
    std::string err = Run(c.call);
    if (*c.error)
      EXPECT_NE(err.find(c.error), std::string::npos) << c.call << " gave " << err;
    else
      EXPECT_EQ(err, "") << c.call;
    EXPECT_EQ(Eval("UV()"), c.uv) << c.call;
  }
  // Three vertices instead of four: the table is valid, so the error can only come from the size
  // of the mesh, and its uv must stay empty.
  engine::Mesh triangle;
  const engine::Vector3 three[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  triangle.SetVertices(three);
  lua_State* L = state->L();
  // The chunk leaves its table on top of the stack, so lua_gettop gives the index to pass to
  // setUV.
  ASSERT_EQ(luaL_dostring(L, "return {Vector2(0, 0), Vector2(0, 0), Vector2(0, 0), Vector2(0, 0)}"), 0);
  EXPECT_THROW(CommonInterface::setUV(triangle, L, lua_gettop(L)), script::ScriptError);
  lua_pop(L, 1);
  EXPECT_TRUE(triangle.uv().empty());
}

// Records the click events a UI object's handlers take.
class ClickCounter : public engine::Component, public engine::UIEventHandler {
 public:
  int clicks = 0;
  // The event system carried by the last click, kept so that the test can compare it with the one
  // in the scene.
  engine::EventSystem* system = nullptr;
  // Declares interest in clicks alone, so other event types do not count.
  bool HandlesUIEvent(engine::EventTriggerType t) const override { return t == engine::EventTriggerType::PointerClick; }
  void OnUIEvent(engine::EventTriggerType, engine::BaseEventData& data) override {
    ++clicks;
    system = data.eventSystem();
  }
};

// Guards against a simulated click passing up to parent objects or missing the target.
TEST_F(CommonInterfaceTest, PointerClickReachesOnlyTheObjectItself) {
  auto* system = engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
  engine::GameObject* parent = engine::GameObject::Create("Panel");
  auto* parentCounter = parent->AddComponent<ClickCounter>();
  engine::GameObject* child = engine::GameObject::Create("Label", parent);
  auto* childCounter = child->AddComponent<ClickCounter>();
  ASSERT_EQ(Run("CommonInterface.PointerClickHandler(GameObject.Find('Panel/Label'))"), "");
  // The parent's counter is not read until it has been clicked itself: a click passed up from the
  // child would make it 2 instead of 1 below.
  EXPECT_EQ(childCounter->clicks, 1);
  EXPECT_EQ(childCounter->system, system);
  ASSERT_EQ(Run("CommonInterface.PointerClickHandler(GameObject.Find('Panel'))"), "");
  EXPECT_EQ(parentCounter->clicks, 1);
  engine::GameObject::Create("Empty", parent);
  ASSERT_EQ(Run("CommonInterface.PointerClickHandler(GameObject.Find('Panel/Empty'))"),
            "");  // a child without handlers: nothing goes up
  // Still 1 from the direct click on the panel; a click going up from the empty child would have
  // made it 2.
  EXPECT_EQ(parentCounter->clicks, 1);
}

// Guards against the grayscale switch touching the wrong component or passing silently without one.
TEST_F(CommonInterfaceTest, CameraGraySwitchesTheEffect) {
  engine::GameObject* go = engine::GameObject::Create("Main Camera");
  go->AddComponent<engine::Camera>();
  auto* effect = go->AddComponent<engine::Grayscale>();
  // Starts switched off, so that the first call has to change the state to pass.
  effect->set_enabled(false);
  ASSERT_EQ(Run("cam = GameObject.Find('Main Camera'):GetComponent(Camera); CommonInterface.cameraGray(cam, true)"),
            "");
  EXPECT_TRUE(effect->enabled());
  ASSERT_EQ(Run("CommonInterface.cameraGray(cam, false)"), "");
  EXPECT_FALSE(effect->enabled());
  // A camera without the effect must give an error rather than do nothing.
  engine::GameObject::Create("Other")->AddComponent<engine::Camera>();
  EXPECT_NE(Run("CommonInterface.cameraGray(GameObject.Find('Other'):GetComponent(Camera), true)")
                .find("has no grayscale effect"),
            std::string::npos);
}

// Guards against the static Java object read working off Android or returning the wrong field.
TEST_F(CommonInterfaceTest, AndroidActivityIsReadFromTheStaticField) {
  // Two static fields of one class, an object and a number, so that the last check differs from
  // the successful read only in the type of the field.
  engine::android::SetStaticField("com.example.Player", "currentActivity",
                                  engine::android::JavaObject{"com.example.Activity", "main"});
  engine::android::SetStaticField("com.example.Player", "count", 3);
  // The device's platform is shared state, so it is put back at the end. The checks in between are
  // EXPECTs, which do not leave the test when they fail, so the last line is still reached.
  engine::PlatformKind before = engine::Device().platform;
  engine::Device().platform = engine::PlatformKind::Editor;
  EXPECT_NE(Run("AndroidJavaClass.New('com.example.Player')").find("no Android runtime"), std::string::npos);
  engine::Device().platform = engine::PlatformKind::Android;
  EXPECT_EQ(
      Eval("(function() local a = CommonInterface.GetAndroidJavaActivity(AndroidJavaClass.New('com.example.Player'), "
           "'currentActivity') return a.className .. '/' .. a.id end)()"),
      "com.example.Activity/main");
  EXPECT_NE(Run("CommonInterface.GetAndroidJavaActivity(AndroidJavaClass.New('com.example.Player'), 'count')")
                .find("not an object"),
            std::string::npos);
  engine::Device().platform = before;
}

}  // namespace
}  // namespace components::testing
