/*
 * Keeps what is drawn for one UI object: mesh data is copied in, so the mesh can be reused at
 * once, while material and texture are held as handles and looked up at each call.
 */
#include "engine/ui/canvas_renderer.h"

#include "engine/assets/material.h"
#include "engine/assets/texture.h"
#include "engine/ui/mesh.h"

namespace engine {

void CanvasRenderer::Clear() {
  hasMesh_ = false;
  vertices_.clear();
  uv_.clear();
  triangles_.clear();
  material_ = {};
  texture_ = {};
}

void CanvasRenderer::SetMesh(const Mesh& mesh) {
  // Set even for an empty mesh.
  hasMesh_ = true;
  vertices_ = mesh.vertices();
  uv_ = mesh.uv();
  triangles_ = mesh.triangles();
}

void CanvasRenderer::SetMaterial(const Material* material, const Texture2D* texture) {
  material_ = material ? material->handle() : ObjectHandle{};
  texture_ = texture ? texture->handle() : ObjectHandle{};
}

Material* CanvasRenderer::material() const { return ResolveAs<Material>(material_); }
Texture2D* CanvasRenderer::texture() const { return ResolveAs<Texture2D>(texture_); }

}  // namespace engine
