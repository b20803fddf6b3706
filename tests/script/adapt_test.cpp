// Adaptors bind C++ members by pointer with their checks from the signature, and a
// class that does not reach the C++ type a member reads does not compile.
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
  ClassBuilder<Counter>(s.L(), "Counter")
      .Constructor(Fn<&MakeCounter>)
      .Static("Pick", Overloads<&Half, &Shout>())
      .Static("Each", Overloads<&Each>())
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

std::function<void(int)> gListener;

// Guards against a callback property that reads back as nil or as another function
// once a script set it, or a C++ callback passed off as a script function.
TEST(Adapt, ACallbackMadeFromAScriptFunctionReadsBackAsThatFunction) {
  ScriptState s;
  ClassBuilder<>(s.L(), "Events").StaticProperty("listener", Variable<&gListener>, SetVariable<&gListener>);
  EXPECT_EQ(testsupport::RunChunk(s.L(), "got = 0; f = function(n) got = n end; Events.listener = f"), "");
  ASSERT_TRUE(gListener);
  gListener(7);
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "tostring(rawequal(Events.listener, f)) .. got"), "true7");
  gListener = [](int) {};
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "Events.listener"), "nil");
  EXPECT_EQ(testsupport::RunChunk(s.L(), "Events.listener = nil"), "");
  EXPECT_FALSE(gListener);
}

// Whether a builder takes the bound function M as a method or as a read-only property.
template <class Builder, class M>
concept TakesMethod = requires(Builder& b, M m) {
  b.Method("m", m);
};
template <class Builder, class M>
concept TakesProperty = requires(Builder& b, M m) {
  b.Property("p", m);
};

// Guards against a member bound on a class whose objects never reach the C++ type it
// reads: every call would read "bad argument" in a script. Such a binding does not
// compile; a member of an engine base class does, on a class of a derived type.
static_assert(!TakesMethod<ClassBuilder<Other>, decltype(Fn<&Counter::Add>)>);
static_assert(!TakesProperty<ClassBuilder<>, decltype(Getter<&Counter::label>)>);
static_assert(!TakesMethod<ClassBuilder<engine::Component, engine::Object>,
                           decltype(Fn<&engine::GameObject::GetComponent<engine::Component>>)>);
static_assert(TakesMethod<ClassBuilder<Counter>, decltype(Fn<&Counter::Add>)>);
static_assert(TakesMethod<ClassBuilder<engine::GameObject, engine::Object>, decltype(Fn<&engine::Object::set_name>)>);
// A shared class reaches the C++ type of the class it derives from, and no other.
struct Base {
  int n = 0;
};
struct Derived : Base {};
static_assert(TakesProperty<ClassBuilder<Derived, Base>, decltype(Getter<&Base::n>)>);
static_assert(!TakesProperty<ClassBuilder<Derived>, decltype(Getter<&Base::n>)>);

TEST(Adapt, MembersOfAnEngineBaseClassReachObjectsOfADerivedClass) {
  ScriptState s;
  RegisterCore(s.L());
  ClassBuilder<engine::GameObject, engine::Object>(s.L(), "Go").Method("SetName", Fn<&engine::Object::set_name>);
  ClassBuilder<engine::GameObject>::Extend(s.L()).Method("Find",
                                                         Fn<&engine::GameObject::GetComponent<engine::Component>>);
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "type(Go)"), "table");
}

}  // namespace
