// UI graphics: components that a canvas draws through their canvas renderer and
// that the UI raycaster can hit.
//
// A graphic marks itself dirty when enabled; the canvas rebuild (canvas_update.h)
// then calls Rebuild for the pre-render stages, which refreshes the renderer's mesh
// (a quad over the object's rectangle) and its material and texture.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/core/vector.h"

namespace engine {

class Camera;
class CanvasRenderer;
class Texture2D;

// The stages of a canvas rebuild, by the engine's numbering.
enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

class Graphic : public Component {
 public:
  bool raycastTarget = true;

  // The material set on the graphic, or nullptr when none is set (or it died).
  Material* material() const;
  // Sets the material (may be null) and marks it for the next rebuild.
  void set_material(Material* material);
  // Gives the graphic a new material of its own with the shader `shaderName` and
  // sets it as the graphic's material. The graphic owns it: it dies with the graphic
  // or when the next own material replaces it. Returns the material.
  Material* CreateOwnMaterial(std::string shaderName);
  // The texture drawn: the default white texture unless a graphic has its own.
  virtual Texture2D* mainTexture() const;
  // How the renderer places the canvas renderer's vertices: false, in canvas units
  // from the object's position; true, in fractions of the object's rectangle from
  // its centre, so that -0.5..0.5 spans it.
  virtual bool meshSpansRect() const { return false; }

  // The canvas renderer of this object, added when it has none. Throws
  // std::logic_error while the object is being destroyed.
  CanvasRenderer* canvasRenderer();

  // Queue this graphic for the next canvas rebuild.
  void SetAllDirty();
  void SetVerticesDirty();
  void SetMaterialDirty();

  // Runs one rebuild stage: at the pre-render stage, unless the renderer is culled,
  // refreshes the geometry and material that are marked dirty.
  virtual void Rebuild(CanvasUpdate update);

  // Whether a hit at the screen point seen through the event camera (null for a
  // canvas over the screen) counts; the raycaster asks after the rectangle test.
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) { return true; }

  void OnEnable() override;
  const char* TypeName() const override { return "Graphic"; }

 protected:
  // Sets the renderer's mesh to a quad over the object's rectangle.
  virtual void UpdateGeometry();
  // Sets the renderer's material and texture.
  virtual void UpdateMaterial();

 private:
  ObjectHandle material_;
  std::unique_ptr<Material> ownMaterial_;
  bool verticesDirty_ = false;
  bool materialDirty_ = false;
};

// A graphic that masks can clip.
class MaskableGraphic : public Graphic {
 public:
  bool maskable = true;
  const char* TypeName() const override { return "MaskableGraphic"; }
};

}  // namespace engine
