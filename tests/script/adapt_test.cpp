// Adaptors bind C++ members by pointer with their checks from the signature, and a
// class that does not reach the C++ type a member reads fails at registration.
#include "script/adapt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/game_object.h"
#include "script/state.h"
#include "support/lua_chunks.h"

namespace {

using namespace script;

struct Counter {
  int count = 0;
  std::string label;
  std::uint8_t level = 0;
  int Add(int n) { return count += n; }
  std::string Describe(const std::string& prefix) const { return prefix + label; }
};

std::shared_ptr<Counter> MakeCounter() { return std::make_shared<Counter>(); }
double Half(double v) { return v / 2; }
std::string Shout(const std::string& s) { return s + "!"; }
// Calls fn(1) .. fn(n) when given; returns n.
int Each(int n, std::function<void(int)> fn) {
  for (int i = 1; i <= n && fn; ++i) fn(i);
  return n;
}

struct Other {};

// Guards against arguments read from the wrong position or let through unchecked,
// and overload rows that disagree with the functions they choose.
TEST(Adapt, MembersAndOverloadsTakeTheirChecksFromTheSignature) {
  ScriptState s;
  ClassBuilder(s.L(), "Counter")
      .For<Counter>()
      .Constructor(Fn<&MakeCounter>)
      .Static("Pick", Overloads({Fn<&Half>, Fn<&Shout>}))
      .Static("Each", Overloads({Fn<&Each>}))
      .Method("Add", Fn<&Counter::Add>)
      .Method("Describe", Fn<&Counter::Describe>)
      .Property("label", Getter<&Counter::label>, Setter<&Counter::label>)
      .Property("level", Field<&Counter::level>);
  EXPECT_EQ(testsupport::RunChunk(s.L(), "c = Counter.New(); c:Add(2); c:Add(3); c.label = 'x'"), "");
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "c:Describe('n=') .. c:Add(0)"), "n=x5");
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "Counter.Pick(3) .. Counter.Pick('a')"), "1.5a!");
  // A trailing callback may be a function, nil or left out.
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "Counter.Each(1) + Counter.Each(2, nil)"), "3");
  EXPECT_EQ(testsupport::RunChunk(s.L(), "sum = 0; Counter.Each(3, function(i) sum = sum + i end)"), "");
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "sum"), "6");
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"c:Add(1.5)", "bad argument #2: expected 32-bit integer"},
      {"c:Add('1')", "bad argument #2: expected number"},
      {"c.Add({}, 1)", "bad argument #1"},
      {"c.label = 3", "bad argument #2: expected string"},
      {"c.level = 256", "bad argument #2: expected integer from 0 to 255"},
      {"Counter.Pick(true)", "no overload of 'Counter.Pick' takes (boolean)"},
      {"Counter.Each(1, 2)", "no overload of 'Counter.Each' takes (number, number)"},
  };
  for (const Case& c : cases)
    EXPECT_NE(testsupport::RunChunk(s.L(), c.code).find(c.error), std::string::npos) << c.code;
}

// Guards against a forgotten For<T>(): objects of the class never reach T, so every
// member read "unknown member" or "bad argument" in a script instead of failing here.
TEST(Adapt, AClassThatDoesNotReachTheMembersTypeFailsAtRegistration) {
  ScriptState s;
  RegisterCore(s.L());
  struct Case {
    const char* what;
    void (*bind)(lua_State*);
    const char* type;
  } cases[] = {
      {"A.Add", [](lua_State* L) { ClassBuilder(L, "A").For<Other>().Method("Add", Fn<&Counter::Add>); }, "Counter"},
      {"B.label", [](lua_State* L) { ClassBuilder(L, "B").Property("label", Getter<&Counter::label>); }, "Counter"},
      {"C.Find",
       [](lua_State* L) {
         ClassBuilder(L, "C", "Component").Method("Find", Fn<&engine::GameObject::GetComponent<engine::Component>>);
       },
       "engine::GameObject"},
  };
  for (const Case& c : cases) {
    try {
      c.bind(s.L());
      ADD_FAILURE() << c.what << " was bound";
    } catch (const std::logic_error& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(c.type), std::string::npos) << message;
      EXPECT_NE(message.find(std::string("failed to bind '") + c.what + "'"), std::string::npos) << message;
      EXPECT_NE(message.find("is not associated with class"), std::string::npos) << message;
    }
  }
  // A member of an engine base class reaches objects of a derived class.
  ClassBuilder(s.L(), "Go").For<engine::GameObject>().Method("SetName", Fn<&engine::Object::set_name>);
  ClassBuilder::Extend(s.L(), "Go").Method("Find", Fn<&engine::GameObject::GetComponent<engine::Component>>);
}

}  // namespace
