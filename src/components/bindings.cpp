#include "components/bindings.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "components/bindings_internal.h"
#include "engine/core/status.h"
#include "script/engine_bindings.h"

namespace components {
namespace detail {
namespace {

int CheckList(lua_State* L, int idx, int count, const char* what) {
  script::CheckTable(L, idx);
  int n = static_cast<int>(lua_objlen(L, idx));
  if (count >= 0 && n != count)
    throw script::ScriptError(std::string("failed to set '") + what + "': expected " + std::to_string(count) +
                              " vectors, got " + std::to_string(n));
  return n;
}

template <class V, class Check>
std::vector<V> ReadList(lua_State* L, int idx, int count, const char* what, Check check) {
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  int n = CheckList(L, idx, count, what);
  std::vector<V> out;
  out.reserve(n);
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    try {
      out.push_back(check(L, lua_gettop(L)));
    } catch (const script::ScriptError&) {
      lua_pop(L, 1);
      throw script::ScriptError(std::string("failed to set '") + what + "': entry " + std::to_string(i) +
                                " is not a vector");
    }
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace

std::vector<engine::Vector2> CheckVector2List(lua_State* L, int idx, int count, const char* what) {
  return ReadList<engine::Vector2>(L, idx, count, what, CheckVector2);
}

std::vector<engine::Vector3> CheckVector3List(lua_State* L, int idx, int count, const char* what) {
  return ReadList<engine::Vector3>(L, idx, count, what, CheckVector3);
}

}  // namespace detail

void RegisterComponentBindings(lua_State* L) {
  if (!script::FirstRegistration(L, "components")) return;
  script::RegisterEngineBindings(L);
  RegisterVectorBindings(L);
  RegisterEventRecordBindings(L);
  detail::RegisterWidgetBindings(L);
  detail::RegisterLayoutBindings(L);
  detail::RegisterLuaBehaviourBindings(L);
  detail::RegisterEventerBindings(L);
  detail::RegisterScrollRectHelperBindings(L);
  detail::RegisterRawGraphicBindings(L);
  detail::RegisterCommonInterfaceBindings(L);
  detail::RegisterBurnToFadeOutBindings(L);
  detail::RegisterUIPolygonBindings(L);
}

}  // namespace components
