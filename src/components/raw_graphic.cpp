/*
 * Mesh and texture are kept as handles, not pointers, so one that has been destroyed reads back as
 * nullptr instead of dangling. Awake builds the component's own mesh and hands it over once; after
 * that the pre-render rebuild repeats the hand-over through UpdateMesh.
 */
#include "components/raw_graphic.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/canvas_renderer.h"

namespace components {

engine::Mesh* RawGraphic::mesh() const { return engine::ResolveAs<engine::Mesh>(mesh_); }

void RawGraphic::set_mesh(engine::Mesh* mesh) {
  mesh_ = mesh ? mesh->handle() : engine::ObjectHandle{};
  // Lets a later loss of the new mesh be logged once more.
  loggedNoMesh_ = false;
}

engine::Texture2D* RawGraphic::texture() const { return engine::ResolveAs<engine::Texture2D>(texture_); }

void RawGraphic::set_texture(engine::Texture2D* texture) {
  texture_ = texture ? texture->handle() : engine::ObjectHandle{};
  SetMaterialDirty();
}

engine::Texture2D* RawGraphic::mainTexture() const {
  engine::Texture2D* t = texture();
  return t ? t : engine::Texture2D::whiteTexture();
}

void RawGraphic::UpdateMesh() {
  engine::Mesh* m = mesh();
  if (!m) {
    if (!loggedNoMesh_) engine::LogWarning("RawGraphic has no mesh, drawing skipped: '" + gameObject()->Path() + "'");
    loggedNoMesh_ = true;
    return;
  }
  m->SetUV(uv);
  canvasRenderer()->SetMesh(*m);
}

void RawGraphic::Rebuild(engine::CanvasUpdate update) {
  MaskableGraphic::Rebuild(update);
  if (update == engine::CanvasUpdate::PreRender && !canvasRenderer()->cull) UpdateMesh();
}

void RawGraphic::Awake() {
  ownMesh_ = std::make_unique<engine::Mesh>();
  ownMesh_->set_name(gameObject()->name());
  // Replaces a mesh that was set before waking.
  set_mesh(ownMesh_.get());
  // Corners 0 and 1 are the diagonal both triangles share: 0, 1, 2 covers the lower right half and
  // 1, 0, 3 the upper left, both wound clockwise with the default vertices.
  static const int kTriangles[] = {0, 1, 2, 1, 0, 3};
  ownMesh_->SetVertices(vertices);
  ownMesh_->SetUV(uv);
  ownMesh_->SetTriangles(kTriangles);
  canvasRenderer()->Clear();
  UpdateMesh();
}

}  // namespace components
