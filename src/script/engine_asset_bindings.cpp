// The assets the engine itself knows: Material, TextAsset (text) and Texture2D (size).
#include "engine/assets/assets.h"
#include "engine/ui/material.h"
#include "engine/ui/texture.h"
#include "script/adapt.h"
#include "script/engine_bindings_internal.h"

namespace script {

void RegisterEngineAssetBindings(lua_State* L) {
  ClassBuilder<engine::Material, engine::Object>(L, "Material")
      .Property("shaderName", Fn<&engine::Material::shaderName>)
      .Method("SetFloat", Fn<&engine::Material::SetFloat>)
      .Method("GetFloat", Fn<&engine::Material::GetFloat>)
      .Method("HasFloat", Fn<&engine::Material::HasFloat>);
  ClassBuilder<engine::TextAsset, engine::Object>(L, "TextAsset").Property("text", Getter<&engine::TextAsset::bytes>);
  ClassBuilder<engine::Texture2D, engine::Object>(L, "Texture2D")
      .Property("width", Fn<&engine::Texture2D::width>)
      .Property("height", Fn<&engine::Texture2D::height>);
}

}  // namespace script
