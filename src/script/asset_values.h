// Asset types as adaptor values (script/adapt.h): passed as class tables (TextAsset,
// GameObject, Object, ...). Main thread only.
#pragma once

#include <lua.hpp>

#include <string>

#include "engine/assets/asset_types.h"
#include "script/adapt.h"

namespace script {
template <>
struct Traits<engine::AssetType> {
  // Throws ScriptError when the value is no class table, or a class that is no asset type.
  static engine::AssetType Check(lua_State* L, int idx) {
    const ClassInfo* cls = script::Check<const ClassInfo*>(L, idx);
    auto type = engine::ParseAssetType(cls->name);
    if (!type) throw ScriptError("bad argument #" + std::to_string(idx) + ": '" + cls->name + "' is not an asset type");
    return *type;
  }
};
}  // namespace script
