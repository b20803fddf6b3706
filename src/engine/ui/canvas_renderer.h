// The canvas renderer of a UI object: what the canvas draws for it, a copy of a
// mesh with the material and texture to draw it with, and whether it is culled
// (left out of drawing and rebuilding).
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/vector.h"

namespace engine {

class Material;
class Mesh;
class Texture2D;

class CanvasRenderer : public Component {
 public:
  bool cull = false;

  // Drops the mesh, material and texture.
  void Clear();
  // Copies the mesh's vertices, texture coordinates and triangles to draw.
  void SetMesh(const Mesh& mesh);
  // Sets the material (may be null) and texture (may be null) to draw with.
  void SetMaterial(const Material* material, const Texture2D* texture);

  bool hasMesh() const { return hasMesh_; }
  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  const std::vector<int>& triangles() const { return triangles_; }
  // The material and texture set last; nullptr when none or destroyed since.
  Material* material() const;
  Texture2D* texture() const;

  const char* TypeName() const override { return "CanvasRenderer"; }

 private:
  bool hasMesh_ = false;
  std::vector<Vector3> vertices_;
  std::vector<Vector2> uv_;
  std::vector<int> triangles_;
  ObjectHandle material_;
  ObjectHandle texture_;
};

}  // namespace engine
