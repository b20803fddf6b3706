// Classes belong to the script state they were registered in.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "script/adapt.h"
#include "script/binding.h"
#include "script/byte_array.h"
#include "script/state.h"
#include "support/lua_chunks.h"

namespace {

using namespace script;

struct Vec {
  double v = 0;
};
struct DerivedVec : Vec {};
struct Undefined {};
struct FromUndefined : Undefined {};

double VecV(const Vec& vec) { return vec.v; }
double VecTwice(const Vec& vec) { return 2 * vec.v; }

// Guards against one process-wide registry: with two live states, an object pushed
// into one got the other's metatable, and byte arrays kept the first state's class.
TEST(ClassRegistry, TwoLiveStatesKeepTheirOwnClasses) {
  ScriptState a;
  ScriptState b;
  ClassBuilder<Vec>(a.L(), "Vec").Property("v", Fn<&VecV>);
  ClassBuilder<>(b.L(), "OnlyInB");  // so that the states' registry references differ
  ClassBuilder<Vec>(b.L(), "Vec").Property("twice", Fn<&VecTwice>);
  auto vec = std::make_shared<Vec>(Vec{3});
  for (lua_State* L : {a.L(), b.L()}) {
    Push(L, vec);
    lua_setglobal(L, "x");
    Push(L, ByteArray::Copy("\x05\x06", 2));
    lua_setglobal(L, "bytes");
  }
  EXPECT_EQ(testsupport::EvalChunk(a.L(), "x.v"), "3");
  EXPECT_NE(testsupport::EvalChunk(a.L(), "x.twice").find("unknown member 'twice' of Vec"), std::string::npos);
  EXPECT_EQ(testsupport::EvalChunk(a.L(), "OnlyInB"), "nil");
  EXPECT_EQ(testsupport::EvalChunk(b.L(), "x.twice"), "6");
  EXPECT_NE(testsupport::EvalChunk(b.L(), "x.v").find("unknown member 'v' of Vec"), std::string::npos);
  EXPECT_EQ(testsupport::EvalChunk(a.L(), "bytes[1] + ByteArray.New(2).Length"), "8");
  EXPECT_EQ(testsupport::EvalChunk(b.L(), "bytes[0] + ByteArray.New(3).Length"), "8");
}

// Guards against a class silently reopened by a second definition, and an extension
// of a class nobody defined going unnoticed until a script touches it.
TEST(ClassRegistry, DefiningTwiceOrExtendingAMissingClassFailsAtRegistration) {
  ScriptState s;
  ClassBuilder<Vec>(s.L(), "Vec");
  EXPECT_THROW(ClassBuilder<>(s.L(), "Vec"), std::logic_error);
  EXPECT_THROW(ClassBuilder<Undefined>::Extend(s.L()), std::logic_error);
  EXPECT_THROW((ClassBuilder<FromUndefined, Undefined>(s.L(), "Derived")), std::logic_error);
}

// Guards against inherited members frozen at definition: members added to a base
// after a class derived from it reach the derived class, and its own ones win.
TEST(ClassRegistry, MembersAddedToABaseLaterAreInherited) {
  ScriptState s;
  ClassBuilder<Vec>(s.L(), "Base");
  ClassBuilder<DerivedVec, Vec>(s.L(), "Derived").Property("twice", Fn<&VecTwice>);
  ClassBuilder<Vec>::Extend(s.L()).Property("v", Fn<&VecV>).Property("twice", Fn<&VecV>);
  auto vec = std::make_shared<Vec>(Vec{4});
  PushShared(s.L(), vec, ClassNamed(s.L(), "Derived"));
  lua_setglobal(s.L(), "x");
  EXPECT_EQ(testsupport::EvalChunk(s.L(), "x.v + x.twice"), "12");
}

}  // namespace
