// Meshes: vertex positions, texture coordinates and triangles, as UI graphics hand
// them to their canvas renderer.
//
// A mesh keeps its channels consistent: texture coordinates, when set, number as
// many as the vertices, and every triangle index names a vertex. Setters that would
// break that throw std::invalid_argument and change nothing.
//
// Thread safety: main thread only.
#pragma once

#include <span>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/vector.h"

namespace engine {

class Mesh : public Object {
 public:
  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  const std::vector<int>& triangles() const { return triangles_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }

  // Replaces the vertices. Texture coordinates are resized to the new count (new
  // ones are zero). Throws when a triangle names a vertex beyond the new count.
  void SetVertices(std::span<const Vector3> vertices);
  // Replaces the texture coordinates (copied); throws unless there are exactly as
  // many as vertices.
  void SetUV(std::span<const Vector2> uv);
  // Replaces the triangles (copied); throws unless the count is a multiple of 3
  // and every index names a vertex.
  void SetTriangles(std::span<const int> triangles);

  const char* TypeName() const override { return "Mesh"; }

 private:
  std::vector<Vector3> vertices_;
  std::vector<Vector2> uv_;
  std::vector<int> triangles_;
};

}  // namespace engine
