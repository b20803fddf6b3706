// The script surface of RawGraphic.
#include "components/bindings_internal.h"
#include "components/raw_graphic.h"

namespace components::detail {
namespace {

void Rebuild(RawGraphic& g, int stage) {
  if (stage < 0 || stage > 4)
    throw script::ScriptError("failed to rebuild: " + std::to_string(stage) + " is no update stage (0 to 4)");
  g.Rebuild(static_cast<engine::CanvasUpdate>(stage));
}
std::vector<engine::Vector3> Vertices(const RawGraphic& g) { return {g.vertices.begin(), g.vertices.end()}; }
int SetVertices(lua_State* L) {
  auto v = CheckVector3List(L, 2, 4, "vertices");
  std::copy(v.begin(), v.end(), script::Check<RawGraphic*>(L, 1)->vertices.begin());
  return 0;
}
std::vector<engine::Vector2> UV(const RawGraphic& g) { return {g.uv.begin(), g.uv.end()}; }
int SetUV(lua_State* L) {
  auto v = CheckVector2List(L, 2, 4, "uv");
  std::copy(v.begin(), v.end(), script::Check<RawGraphic*>(L, 1)->uv.begin());
  return 0;
}

}  // namespace

void RegisterRawGraphicBindings(lua_State* L) {
  using script::Fn;
  script::ClassBuilder<RawGraphic, engine::Component>(L, "RawGraphic")
      .Component()
      .Method("Rebuild", Fn<&Rebuild>)
      .Method("UpdateMesh", Fn<&RawGraphic::UpdateMesh>)
      .Property("mesh", Fn<&RawGraphic::mesh>, Fn<&RawGraphic::set_mesh>)
      .Property("texture", Fn<&RawGraphic::texture>, Fn<&RawGraphic::set_texture>)
      .Property("vertices", Fn<&Vertices>, Fn<&SetVertices>)
      .Property("uv", Fn<&UV>, Fn<&SetUV>)
      .Property("mainTexture", Fn<&RawGraphic::mainTexture>);
}

}  // namespace components::detail
