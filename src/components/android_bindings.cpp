// The script surface of the Android class bridge: AndroidJavaClass (by class name)
// and the AndroidJavaObject values it hands out.
#include "components/bindings_internal.h"
#include "engine/platform/android/java_class.h"

namespace components::detail {
namespace {

using engine::android::JavaClass;
using engine::android::JavaObject;

using script::Fn;
using script::Getter;

std::shared_ptr<JavaClass> NewJavaClass(const std::string& className) { return std::make_shared<JavaClass>(className); }

}  // namespace

void RegisterAndroidBindings(lua_State* L) {
  script::ClassBuilder<JavaClass>(L, "AndroidJavaClass").Constructor(Fn<&NewJavaClass>);
  script::ClassBuilder<JavaObject>(L, "AndroidJavaObject")
      .Property("className", Getter<&JavaObject::className>)
      .Property("id", Getter<&JavaObject::id>);
}

}  // namespace components::detail
