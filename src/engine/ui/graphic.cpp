/*
 * Records which parts of a graphic changed and later brings its canvas renderer up to date. The
 * setters only raise a flag and queue the graphic; Rebuild, called by the canvas update, does the
 * work for the raised flags, so many changes in a frame cost one update.
 */
#include "engine/ui/graphic.h"

#include "engine/assets/material.h"
#include "engine/assets/texture.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/canvas_update.h"
#include "engine/ui/mesh.h"
#include "engine/ui/rect_transform.h"

namespace engine {

Material* Graphic::material() const { return ResolveAs<Material>(material_); }

void Graphic::set_material(Material* material) {
  material_ = material ? material->handle() : ObjectHandle{};
  SetMaterialDirty();
}

Material* Graphic::CreateOwnMaterial(std::string shaderName) {
  // Replacing the pointer destroys the material made by an earlier call, so pointers to that one
  // must no longer be used.
  ownMaterial_ = std::make_unique<Material>(std::move(shaderName));
  set_material(ownMaterial_.get());
  return ownMaterial_.get();
}

Texture2D* Graphic::mainTexture() const { return Texture2D::whiteTexture(); }

CanvasRenderer* Graphic::canvasRenderer() {
  if (auto* r = gameObject()->GetComponent<CanvasRenderer>()) return r;
  return gameObject()->AddComponent<CanvasRenderer>();
}

void Graphic::SetAllDirty() {
  verticesDirty_ = true;
  materialDirty_ = true;
  CanvasUpdateRegistry::RegisterForRebuild(this);
}

void Graphic::SetVerticesDirty() {
  verticesDirty_ = true;
  CanvasUpdateRegistry::RegisterForRebuild(this);
}

void Graphic::SetMaterialDirty() {
  materialDirty_ = true;
  CanvasUpdateRegistry::RegisterForRebuild(this);
}

void Graphic::OnEnable() { SetAllDirty(); }

void Graphic::Rebuild(CanvasUpdate update) {
  // A culled graphic keeps its flags, so the changes are applied when it is next rebuilt without
  // being culled.
  if (update != CanvasUpdate::PreRender || canvasRenderer()->cull) return;
  if (verticesDirty_) {
    // Lowered before the update, so that a change marked during it is not lost.
    verticesDirty_ = false;
    UpdateGeometry();
  }
  if (materialDirty_) {
    materialDirty_ = false;
    UpdateMaterial();
  }
}

void Graphic::UpdateGeometry() {
  static Mesh* quad = new Mesh;  // reused by every graphic; the renderer copies it
  const auto* rect = gameObject()->GetComponent<RectTransform>();
  // Corners are relative to the position: a rectangle from 90 to 110 at position 100 spans -10 to
  // 10. Without a rectangle all four corners coincide.
  Vector2 lo = rect ? rect->min() - rect->position : Vector2{};
  Vector2 hi = rect ? rect->max() - rect->position : Vector2{};
  const Vector3 corners[] = {{lo.x, lo.y, 0}, {lo.x, hi.y, 0}, {hi.x, hi.y, 0}, {hi.x, lo.y, 0}};
  const Vector2 uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const int triangles[] = {0, 1, 2, 2, 3, 0};
  // The shared mesh drops its old triangles first, so none refers to a vertex while the vertices
  // are replaced.
  quad->SetTriangles({});
  quad->SetVertices(corners);
  quad->SetUV(uv);
  quad->SetTriangles(triangles);
  canvasRenderer()->SetMesh(*quad);
}

void Graphic::UpdateMaterial() { canvasRenderer()->SetMaterial(material(), mainTexture()); }

}  // namespace engine
