// CommonInterface: static helpers for scripts — simulate a click on a UI object,
// read a static Java object on Android, switch a camera's grayscale effect, copy
// bytes into a script table, and set a four-vertex mesh's texture coordinates from
// a script table.
//
// Thread safety: main thread only; setUV shares `list` and `temp` between calls.
#pragma once

#include <lua.hpp>

#include <array>
#include <string>

#include "engine/core/vector.h"
#include "engine/platform/android/java_class.h"
#include "script/byte_array.h"

namespace engine {
class Camera;
class GameObject;
class Mesh;
}  // namespace engine

namespace components {

class CommonInterface {
 public:
  // Reused by every setUV call.
  static inline std::array<engine::Vector2, 4> list{};
  static inline engine::Vector2 temp{};

  // Sends a new pointer-click event of the current event system to the click
  // handlers on `target` itself (not its parents).
  static void PointerClickHandler(engine::GameObject& target);
  // Reads the static object field `fieldName` of the class. Throws
  // engine::android::BridgeError off Android or when there is no such object field.
  static engine::android::JavaObject GetAndroidJavaActivity(const engine::android::JavaClass& javaClass,
                                                            const std::string& fieldName);
  // Enables or disables the grayscale effect on the camera's object. Throws
  // std::invalid_argument when the camera has none.
  static void cameraGray(engine::Camera& camera, bool gray);
  // Stores the first `count` bytes at keys 1..count of the table at tableIndex, as
  // integers 0..255, with raw sets. A count beyond the bytes stores them all and
  // then throws script::ScriptError; a negative count throws before storing. The
  // stack height is restored in every case.
  static void setTable(lua_State* L, int tableIndex, const script::ByteArray& bytes, int count);
  // Reads entries 1..4 of the table at tableIndex as 2-vectors and sets them as the
  // mesh's texture coordinates. Throws script::ScriptError, changing nothing, when
  // the mesh does not have four vertices or an entry is not a 2-vector.
  static void setUV(engine::Mesh& mesh, lua_State* L, int tableIndex);
};

}  // namespace components
