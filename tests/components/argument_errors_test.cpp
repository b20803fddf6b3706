// Errors for an argument of the wrong class name the classes as scripts know them.
#include "component_fixture.h"

namespace components::testing {
namespace {

class ArgumentErrorsTest : public ComponentTest {};

// Guards against messages that name the C++ type ("N6engine10GameObjectE") instead of
// the script class a script author can look up.
TEST_F(ArgumentErrorsTest, WrongObjectNamesTheScriptClasses) {
  ASSERT_EQ(Run(R"lua(
    go = GameObject.New("Holder")
    img = go:AddComponent(Image)
    helper = go:AddComponent(ScrollRectHelper)
  )lua"),
            "");
  struct Case {
    const char* call;
    const char* message;
  };
  const Case cases[] = {
      {"CommonInterface.PointerClickHandler(img)", "bad argument #1: expected GameObject, got Image"},
      {"CommonInterface.cameraGray(go, true)", "bad argument #1: expected Camera, got GameObject"},
      {"CommonInterface.setUV(img, {})", "bad argument #1: expected Mesh, got Image"},
      {"Eventer.remove(go)", "bad argument #1: expected Component, got GameObject"},
      {"helper._scrollrect = img", "bad argument #2: expected ScrollRect, got Image"},
  };
  for (const Case& c : cases) {
    std::string err = Run(c.call);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.call << " -> " << err;
  }
}

}  // namespace
}  // namespace components::testing
