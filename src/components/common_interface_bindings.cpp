// The script surface of CommonInterface (static helpers).
#include "components/bindings_internal.h"
#include "components/common_interface.h"
#include "engine/core/camera.h"
#include "engine/ui/mesh.h"

namespace components::detail {
namespace {

std::shared_ptr<engine::android::JavaObject> JavaActivity(const engine::android::JavaClass& javaClass,
                                                          const std::string& fieldName) {
  return std::make_shared<engine::android::JavaObject>(CommonInterface::GetAndroidJavaActivity(javaClass, fieldName));
}
// The table stays at 1 for setTable to fill.
int SetTable(lua_State* L) {
  script::Check<script::Table>(L, 1);
  script::ByteArray bytes = script::Check<script::ByteArray>(L, 2);
  CommonInterface::setTable(L, 1, bytes, script::Check<int>(L, 3));
  return 0;
}
// The table stays at 2 for setUV to read.
int SetMeshUV(lua_State* L) {
  engine::Mesh* mesh = script::Check<engine::Mesh*>(L, 1);
  script::Check<script::Table>(L, 2);
  CommonInterface::setUV(*mesh, L, 2);
  return 0;
}

}  // namespace

void RegisterCommonInterfaceBindings(lua_State* L) {
  using script::Fn;
  script::ClassBuilder<>(L, "CommonInterface")
      .Static("PointerClickHandler", Fn<&CommonInterface::PointerClickHandler>)
      .Static("GetAndroidJavaActivity", Fn<&JavaActivity>)
      .Static("cameraGray", Fn<&CommonInterface::cameraGray>)
      .Static("setTable", Fn<&SetTable>)
      .Static("setUV", Fn<&SetMeshUV>);
}

}  // namespace components::detail
