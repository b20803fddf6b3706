#include "script/binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/bindings.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "script/byte_array.h"
#include "script/engine_bindings.h"
#include "script/function_ref.h"
#include "script/state.h"
#include "support/log_capture.h"
#include "support/lua_chunks.h"

namespace {

using namespace script;

// A small class to bind: overloads, a property, a throwing method, a shared buffer.
struct Probe {
  static inline double value = 0;
  static inline ByteArray buffer = ByteArray::Make(4);
  static inline Function callback;
};

double AddNumbers(double a, double b) { return a + b; }
std::string Concat(const std::string& s) { return "s:" + s; }
double GetValue() { return Probe::value; }
void SetValue(double v) { Probe::value = v; }
int Fail(lua_State*) { throw std::runtime_error("failed to probe 'thing': it broke"); }
ByteArray Buffer() { return Probe::buffer; }
void SetCallback(Function fn) { Probe::callback = std::move(fn); }
// Call the callback (41, one result kept, then popped) or the global function
// "callback" ("x") from inside a script frame; return whether the call succeeded and
// whether the frame's stack was left as it was.
int Fire(lua_State* L) {
  int top = lua_gettop(L);
  lua_State* R = Probe::callback.CallWithResults(1, 41);  // the main thread, L or not
  if (R) lua_pop(R, 1);
  lua_pushboolean(L, R != nullptr);
  lua_pushboolean(L, lua_gettop(L) == top + 1);
  return 2;
}
int FireGlobal(lua_State* L) {
  int top = lua_gettop(L);
  lua_pushboolean(L, ScriptState::Of(L)->CallGlobal("callback", "x"));
  lua_pushboolean(L, lua_gettop(L) == top + 1);
  return 2;
}

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<ScriptState>();
    RegisterEngineBindings(state->L());
    components::RegisterComponentBindings(state->L());  // Text, a component class to add
    ClassBuilder<>(state->L(), "Probe")
        .Static("Add", Overloads<&AddNumbers, &Concat>())
        .StaticProperty("value", Fn<&GetValue>, Fn<&SetValue>)
        .Static("Fail", Fn<&Fail>)
        .Static("Buffer", Fn<&Buffer>)
        .Static("SetCallback", Fn<&SetCallback>)
        .Static("Fire", Fn<&Fire>)
        .Static("FireGlobal", Fn<&FireGlobal>);
  }
  void TearDown() override { Probe::callback = Function(); }
  // Runs a chunk; returns "" or the error message.
  std::string Run(const std::string& code) { return testsupport::RunChunk(state->L(), code); }

  std::string Eval(const std::string& expr) { return testsupport::EvalChunk(state->L(), expr); }

  std::unique_ptr<ScriptState> state;
  engine::RunStateScope run;  // after the state: its end destroys the scene while the state lives
  testsupport::LogCapture log;

  // The errors logged so far, as "Error: <text>|<stack>".
  std::vector<std::string> Errors() const {
    std::vector<std::string> lines;
    for (const auto& e : log.Entries())
      if (e.type == engine::LogType::Error) lines.push_back(e.Line());
    return lines;
  }
};

// Guards against the wrong overload being chosen, or a mismatch passing silently.
TEST_F(BindingTest, OverloadsChooseByCountAndType) {
  EXPECT_EQ(Eval("Probe.Add(2, 3)"), "5");
  EXPECT_EQ(Eval("Probe.Add('x')"), "s:x");
  EXPECT_NE(Eval("Probe.Add(true)").find("no overload of 'Probe.Add' takes (boolean)"), std::string::npos);
}

// Guards against static properties not reaching C++ or accepting the wrong type.
TEST_F(BindingTest, PropertiesReadAndWrite) {
  EXPECT_EQ(Run("Probe.value = 2.5"), "");
  EXPECT_EQ(Probe::value, 2.5);
  EXPECT_EQ(Eval("Probe.value"), "2.5");
  EXPECT_NE(Run("Probe.value = 'no'").find("expected number"), std::string::npos);
  EXPECT_NE(Run("Probe.nothing = 1").find("cannot set static member 'nothing'"), std::string::npos);
}

// Guards against a C++ exception escaping into Lua's unwinder or losing its message.
TEST_F(BindingTest, CppErrorBecomesScriptError) {
  EXPECT_EQ(Run("local ok, err = pcall(Probe.Fail); assert(not ok); assert(err:find(\"failed to probe 'thing': it "
                "broke\", 1, true))"),
            "");
  EXPECT_EQ(Eval("1 + 1"), "2");  // the state is still usable
}

// Guards against a method called with the wrong self (a dot instead of a colon)
// naming no class.
TEST_F(BindingTest, WrongSelfNamesTheExpectedClass) {
  for (const char* self : {"1", "Probe.Buffer()", "nil"}) {
    const std::string error = Run(std::string("local go = GameObject.New('g'); go.SetActive(") + self + ", true)");
    EXPECT_NE(error.find("bad argument #1: expected GameObject, got"), std::string::npos) << self << ": " << error;
  }
}

// Guards against a script error in a callback unwinding into C++ or vanishing unlogged.
TEST_F(BindingTest, CallbackErrorIsLoggedWithTraceback) {
  ASSERT_EQ(Run("Probe.SetCallback(function() error('inside callback') end)"), "");
  EXPECT_FALSE(Probe::callback());
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("inside callback|stack traceback:"), std::string::npos);
  EXPECT_TRUE(Probe::callback ? true : false);  // the caller carries on; the handle stays
}

// Guards against a callback made inside a script frame taking that frame's first
// argument (a function here, which must not run) for its message handler, and against
// calls that change their caller's stack, on success and on error.
TEST_F(BindingTest, CallbacksKeepTracebackAndStackAtAnyDepth) {
  lua_State* L = state->L();
  ASSERT_EQ(Run("function callback(a) if fail then error('inside callback') end; return a end; "
                "Probe.SetCallback(callback); ran = false; function other() ran = true end"),
            "");
  const char* fromScripts[] = {"Probe.Fire(other)", "Probe.Fire()", "Probe.Fire(7)", "Probe.FireGlobal(other)",
                               "coroutine.wrap(function() return Probe.Fire(other) end)()"};
  for (bool fail : {false, true}) {
    log.Clear();
    lua_pushboolean(L, fail);
    lua_setglobal(L, "fail");
    int top = lua_gettop(L);
    lua_State* R = Probe::callback.CallWithResults(1, 41);
    if (!fail) {
      ASSERT_EQ(R, L);
      EXPECT_EQ(lua_tonumber(L, -1), 41);
      lua_pop(L, 1);
    }
    EXPECT_EQ(R == nullptr, fail);
    EXPECT_EQ(state->CallGlobal("callback", std::string("x")), !fail);
    EXPECT_EQ(lua_gettop(L), top);
    for (const char* call : fromScripts) {
      std::string code = std::string("local ok, balanced = ") + call +
                         "; assert(ok == not fail, 'ok'); assert(balanced, 'stack'); assert(not ran, 'ran')";
      EXPECT_EQ(Run(code), "") << call;
    }
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), fail ? 2 + std::size(fromScripts) : 0u);
    for (const std::string& e : errors) EXPECT_NE(e.find("inside callback|stack traceback:"), std::string::npos) << e;
  }
}

// Guards against byte arrays copying instead of sharing, and against out-of-range access.
TEST_F(BindingTest, ByteArraysShareBytesAndCheckBounds) {
  Probe::buffer = ByteArray::Make(4);
  EXPECT_EQ(Run("local b = Probe.Buffer(); b[3] = 200; assert(#b == 4 and b.Length == 4)"), "");
  EXPECT_EQ(Probe::buffer.data[3], 200);
  Probe::buffer.data[0] = 7;
  EXPECT_EQ(Eval("Probe.Buffer()[0]"), "7");
  EXPECT_EQ(Eval("rawequal(Probe.Buffer(), Probe.Buffer())"), "true");
  EXPECT_NE(Run("Probe.Buffer()[4] = 1").find("out of range"), std::string::npos);
  EXPECT_NE(Run("local x = Probe.Buffer()[-1]").find("out of range"), std::string::npos);
  EXPECT_NE(Run("Probe.Buffer()[0] = 256").find("out of range 0..255"), std::string::npos);
  EXPECT_EQ(Eval("ByteArray.New(3):ToString():len()"), "3");
}

// Guards against the compiled byte-array path accepting what the checked one refuses
// (fractions, NaN, non-numbers) or missing writes C++ then sees.
TEST_F(BindingTest, ByteArrayFastPathRefusesWhatTheCheckedPathRefuses) {
  Probe::buffer = ByteArray::Make(4);
  EXPECT_EQ(Run("local b = Probe.Buffer(); for i = 0, 3 do b[i] = 250 + i end"), "");
  EXPECT_EQ(Probe::buffer.data[3], 253);
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"local x = Probe.Buffer()[1.5]", "out of range"},
      {"local x = Probe.Buffer()[0/0]", "out of range"},
      {"Probe.Buffer()[0] = 1.5", "32-bit integer"},
      {"Probe.Buffer()[0] = 'x'", "expected number"},
      {"Probe.Buffer()[0] = -1", "out of range 0..255"},
      {"local x = Probe.Buffer()[0.5]", "index 0.5 is out of range"},
      {"local x = getmetatable(Probe.Buffer()).__index(GameObject.New('g'), 0)", "expected ByteArray, got GameObject"},
      {"local x = getmetatable(Probe.Buffer()).__index(5, 0)", "expected ByteArray, got number"},
      {"getmetatable(Probe.Buffer()).__newindex(newproxy(), 0, 1)", "expected ByteArray, got userdata"},
  };
  for (const Case& c : cases) EXPECT_NE(Run(c.code).find(c.error), std::string::npos) << c.code << ": " << Run(c.code);
  EXPECT_EQ(Probe::buffer.data[0], 250);
}

// A component that scripts find but do not add.
class Found : public engine::Component {
 public:
  const char* TypeName() const override { return "Found"; }
};

// Guards against scripts adding a component that only C++ may add, or not finding one.
TEST_F(BindingTest, AGetOnlyComponentClassIsFoundButNotAdded) {
  ClassBuilder<Found, engine::Component>(state->L(), "Found").Component<ComponentAccess::GetOnly>();
  engine::GameObject* go = engine::GameObject::Create("holder");
  ASSERT_EQ(Run("go = GameObject.Find('holder')"), "");
  EXPECT_NE(Run("go:AddComponent(Found)").find("failed to add component 'Found': it is not a component class"),
            std::string::npos);
  EXPECT_EQ(Eval("go:GetComponent(Found)"), "nil");
  go->AddComponent<Found>();
  EXPECT_EQ(Eval("go:GetComponent(Found).gameObject.name"), "holder");
}

// Guards against scripts touching freed memory through a destroyed object.
TEST_F(BindingTest, DestroyedObjectIsSeenAsNull) {
  ASSERT_EQ(Run("go = GameObject.New('thing'); t = go:AddComponent(Text); t.text = 'hi'"), "");
  EXPECT_EQ(Eval("IsNull(go)"), "false");
  EXPECT_EQ(Eval("rawequal(GameObject.Find('thing'), go)"), "true");
  EXPECT_EQ(Eval("go:GetComponent(Text).text"), "hi");
  ASSERT_EQ(Run("GameObject.Destroy(go)"), "");
  engine::Application::RunFrame(0.02);  // destroys take effect at the end of the frame
  EXPECT_EQ(Eval("IsNull(go)"), "true");
  EXPECT_EQ(Eval("IsNull(t)"), "true");
  EXPECT_EQ(Eval("IsNull(nil)"), "true");
  EXPECT_NE(Run("local x = t.text").find("was destroyed"), std::string::npos);
}

// Guards against the object cache running out of keys past some tens of thousands
// of live objects ("bad light userdata pointer"), and against a slot reused by a
// new object pushing the old object's script value.
TEST_F(BindingTest, ManyLiveObjectsPushWithTheirIdentity) {
  ASSERT_EQ(Run("objs = {}; for i = 1, 200000 do objs[i] = GameObject.New('o' .. i) end"), "");
  EXPECT_EQ(Run("for i = 1, 200000, 997 do local go = objs[i]; local t = go:AddComponent(Text); "
                "assert(rawequal(t.gameObject, go) and go.name == 'o' .. i) end"),
            "");
  ASSERT_EQ(Run("first = objs[1]; GameObject.Destroy(first)"), "");
  engine::Application::RunFrame(0.02);
  ASSERT_EQ(Run("again = GameObject.New('again')"), "");
  EXPECT_EQ(Eval("IsNull(first)"), "true");
  EXPECT_EQ(Eval("rawequal(again, first)"), "false");
  EXPECT_EQ(Eval("again:AddComponent(Text).gameObject.name"), "again");
}

// Guards against function handles leaking references (ASan reports a leak) or
// calling into a closed state.
TEST_F(BindingTest, HandlesAreReleasedWithTheirHolder) {
  lua_State* L = state->L();
  lua_gc(L, LUA_GCCOLLECT, 0);
  int before = lua_gc(L, LUA_GCCOUNT, 0);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(Run("Probe.SetCallback(function() return {string.rep('x', 1000)} end)"), "");
  Probe::callback = Function();
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0) - before, 200);  // KiB: the 2000 closures are gone
  ASSERT_EQ(Run("Probe.SetCallback(function() end)"), "");
  Function held = Probe::callback;
  state.reset();
  EXPECT_FALSE(held());  // inert once its state is closed
}

}  // namespace
