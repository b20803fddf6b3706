// The script surface of RawGraphic.
#include "components/bindings_internal.h"
#include "components/raw_graphic.h"

namespace components::detail {
namespace {

// Lets scripts name the stage by number, as the member function takes an engine::CanvasUpdate.
void Rebuild(RawGraphic& g, int stage) {
  // Tested ahead of the cast, so 5 or -1 never reaches the rebuild as an enumerator.
  if (stage < 0 || stage > 4)
    throw script::ScriptError("failed to rebuild: " + std::to_string(stage) + " is no update stage (0 to 4)");
  g.Rebuild(static_cast<engine::CanvasUpdate>(stage));
}

}  // namespace

void RegisterRawGraphicBindings(lua_State* L) {
  using script::Fn;
  // "mainTexture" has no setter because it is derived: scripts change it by writing "texture".
  // "vertices" and "uv" are the component's arrays, not the mesh's, so writing them alone redraws
  // nothing.
  ComponentClass<RawGraphic>(L, "RawGraphic")
      .Component()
      .Method("Rebuild", Fn<&Rebuild>)
      .Method("UpdateMesh", Fn<&RawGraphic::UpdateMesh>)
      .Property("mesh", Fn<&RawGraphic::mesh>, Fn<&RawGraphic::set_mesh>)
      .Property("texture", Fn<&RawGraphic::texture>, Fn<&RawGraphic::set_texture>)
      .Property("vertices", script::Field<&RawGraphic::vertices>)
      .Property("uv", script::Field<&RawGraphic::uv>)
      .Property("mainTexture", Fn<&RawGraphic::mainTexture>);
}

}  // namespace components::detail
