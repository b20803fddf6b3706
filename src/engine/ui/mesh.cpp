/*
 * Replaces a mesh's channels, checking the whole input before the first assignment so that a
 * refused call leaves the mesh as it was. Texture coordinates and triangles are checked against
 * the current vertices, so a new mesh needs its vertices first.
 */
#include "engine/ui/mesh.h"

#include <stdexcept>
#include <string>

namespace engine {

void Mesh::SetVertices(std::span<const Vector3> vertices) {
  // Negative indices need no test here, as SetTriangles refuses them. To drop vertices still in
  // use, replace the triangles first: index 3 needs at least 4 vertices.
  for (int index : triangles_)
    if (index >= static_cast<int>(vertices.size()))
      throw std::invalid_argument("failed to set the vertices of mesh '" + name() + "': triangle index " +
                                  std::to_string(index) + " is beyond the " + std::to_string(vertices.size()) +
                                  " new vertices");
  vertices_.assign(vertices.begin(), vertices.end());
  // An empty channel stays empty, so a mesh without texture coordinates does not gain zero ones.
  if (!uv_.empty()) uv_.resize(vertices_.size());
}

void Mesh::SetUV(std::span<const Vector2> uv) {
  if (uv.size() != vertices_.size())
    throw std::invalid_argument("failed to set the texture coordinates of mesh '" + name() +
                                "': " + std::to_string(uv.size()) + " given for " + std::to_string(vertices_.size()) +
                                " vertices");
  uv_.assign(uv.begin(), uv.end());
}

void Mesh::SetTriangles(std::span<const int> triangles) {
  // An empty span passes and clears the triangles.
  if (triangles.size() % 3 != 0)
    throw std::invalid_argument("failed to set the triangles of mesh '" + name() +
                                "': " + std::to_string(triangles.size()) + " indices are not whole triangles");
  for (int index : triangles)
    if (index < 0 || index >= vertexCount())
      throw std::invalid_argument("failed to set the triangles of mesh '" + name() + "': index " +
                                  std::to_string(index) + " names no vertex of " + std::to_string(vertexCount()));
  triangles_.assign(triangles.begin(), triangles.end());
}

}  // namespace engine
