/*
 * Helpers that act on engine objects for callers: they send a click, read an activity object,
 * switch a camera effect, and copy bytes or texture coordinates between Lua tables and native
 * data. The two table helpers check sizes, leave the Lua stack as they found it and report bad
 * input as a script error.
 */
#include "components/common_interface.h"

#include <algorithm>
#include <stdexcept>

#include "components/script_values.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/mesh.h"
#include "script/binding.h"

namespace components {

// Delivers a click to the target without any touch: the event data is newly made here and carries
// no position set by this code.
void CommonInterface::PointerClickHandler(engine::GameObject& target) {
  auto data = std::make_shared<engine::PointerEventData>(engine::EventSystem::current());
  engine::ExecuteEvents::Execute(&target, *data, engine::EventTriggerType::PointerClick);
}

engine::android::JavaObject CommonInterface::GetAndroidJavaActivity(const engine::android::JavaClass& javaClass,
                                                                    const std::string& fieldName) {
  return javaClass.GetStaticObject(fieldName);
}

// Switches an effect that is already on the camera's object; it does not add one and throws if
// there is none.
void CommonInterface::cameraGray(engine::Camera& camera, bool gray) {
  auto* effect = camera.gameObject()->GetComponent<engine::Grayscale>();
  if (!effect)
    throw std::invalid_argument("failed to switch the grayscale effect of camera '" + camera.gameObject()->Path() +
                                "': it has no grayscale effect");
  effect->set_enabled(gray);
}

// Copies as many bytes as exist and only then reports a count that is too large. With count 10 and
// an array of 4 bytes, entries 1 to 4 are written before the error.
void CommonInterface::setTable(lua_State* L, int tableIndex, const script::ByteArray& bytes, int count) {
  if (count < 0)
    throw script::ScriptError("failed to copy bytes into a table: count " + std::to_string(count) + " is negative");
  int top = lua_gettop(L);
  // A copy of the table on top gives it the fixed position -2 during the loop, whether tableIndex
  // is absolute or relative.
  lua_pushvalue(L, tableIndex);
  // The negative case is already excluded, so the cast to an unsigned size cannot wrap.
  int n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes.size);
  for (int i = 0; i < n; ++i) {
    lua_pushinteger(L, bytes.data[i]);
    lua_rawseti(L, -2, i + 1);
  }
  // Restores the stack before the error below can be thrown.
  lua_settop(L, top);
  if (n < count)
    throw script::ScriptError("failed to copy bytes into a table: count " + std::to_string(count) + " exceeds the " +
                              std::to_string(bytes.size) + " bytes of the array");
}

void CommonInterface::setUV(engine::Mesh& mesh, lua_State* L, int tableIndex) {
  if (mesh.vertexCount() != 4)
    throw script::ScriptError("failed to set the texture coordinates of mesh '" + mesh.name() + "': it has " +
                              std::to_string(mesh.vertexCount()) + " vertices, not 4");
  for (int k = 1; k <= 4; ++k) {
    lua_rawgeti(L, tableIndex, k);
    bool ok = ToVector2(L, -1, &temp);
    // Popped before the check, so the stack is balanced on failure and a relative tableIndex still
    // points at the table in the next round.
    lua_pop(L, 1);
    if (!ok)
      throw script::ScriptError("failed to set the texture coordinates of mesh '" + mesh.name() + "': entry " +
                                std::to_string(k) + " is not a 2-vector");
    list[k - 1] = temp;
  }
  // Reached only when all four entries are 2-vectors, so a bad entry leaves the mesh as it was.
  // Table entry 1 has become list[0], and entry 4 list[3].
  mesh.SetUV(list);
}

}  // namespace components
