// The assets the engine itself knows: Material, TextAsset (text) and Texture2D (size).
#include "engine/assets/assets.h"
#include "engine/ui/material.h"
#include "engine/ui/texture.h"
#include "script/adapt.h"
#include "script/engine_bindings_internal.h"

namespace script {

// RegisterEngineBindings calls this after RegisterCore, which has by then registered "Object", the
// base class named here.
void RegisterEngineAssetBindings(lua_State* L) {
  // shaderName gets no setter; SetFloat is the one way given here to change a material.
  ClassBuilder(L, "Material", "Object")
      .For<engine::Material>()
      .Property("shaderName", Fn<&engine::Material::shaderName>)
      .Method("SetFloat", Fn<&engine::Material::SetFloat>)
      .Method("GetFloat", Fn<&engine::Material::GetFloat>)
      .Method("HasFloat", Fn<&engine::Material::HasFloat>);
  // Scripts read the asset's `bytes` under the name `text`.
  ClassBuilder(L, "TextAsset", "Object").For<engine::TextAsset>().Property("text", Getter<&engine::TextAsset::bytes>);
  ClassBuilder(L, "Texture2D", "Object")
      .For<engine::Texture2D>()
      .Property("width", Fn<&engine::Texture2D::width>)
      .Property("height", Fn<&engine::Texture2D::height>);
}

}  // namespace script
