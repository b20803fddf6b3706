// RawGraphic: a UI graphic that draws a texture on its own four-vertex mesh, whose
// texture coordinates scripts can change.
//
// The mesh is made when the component wakes, from `vertices`, `uv` and the
// triangles 0, 1, 2 and 1, 0, 3; later changes of `vertices` do not reach it, and
// changes of `uv` reach it at the next UpdateMesh (which the pre-render rebuild makes).
//
// Thread safety: main thread only.
#pragma once

#include <array>
#include <memory>

#include "engine/assets/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/mesh.h"

namespace components {

class RawGraphic : public engine::MaskableGraphic {
 public:
  std::array<engine::Vector3, 4> vertices{{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}}};
  std::array<engine::Vector2, 4> uv{{{0, 0}, {1, 1}, {1, 0}, {0, 1}}};

  // The mesh drawn: the one made at wake unless another was set; nullptr when none
  // (or it was destroyed). The one made at wake belongs to this component.
  engine::Mesh* mesh() const;
  void set_mesh(engine::Mesh* mesh);
  // The texture set, or nullptr.
  engine::Texture2D* texture() const;
  void set_texture(engine::Texture2D* texture);
  // `texture` when set, else the default white texture.
  engine::Texture2D* mainTexture() const override;
  // The quad's -0.5..0.5 spans the widget's rectangle.
  bool meshSpansRect() const override { return true; }

  // Copies `uv` into the mesh and hands the mesh to the canvas renderer. Without a
  // mesh it logs once and does nothing. Throws std::invalid_argument when the mesh
  // does not have four vertices.
  void UpdateMesh();
  // The base rebuild, then UpdateMesh at the pre-render stage unless culled.
  void Rebuild(engine::CanvasUpdate update) override;

  void Awake() override;
  const char* TypeName() const override { return "RawGraphic"; }

 private:
  std::unique_ptr<engine::Mesh> ownMesh_;
  engine::ObjectHandle mesh_;
  engine::ObjectHandle texture_;
  bool loggedNoMesh_ = false;
};

}  // namespace components
