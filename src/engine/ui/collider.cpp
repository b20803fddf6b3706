/*
 * Decides whether a point is in a polygon by counting the edges crossed by a ray going right from
 * it; an odd count means inside. Edges are tested first, because the count alone would take in
 * points on some edges and not on others.
 */
#include "engine/ui/collider.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

// True when p lies on the segment a-b, within a ten-thousandth of a unit.
bool OnSegment(Vector2 a, Vector2 b, Vector2 p) {
  constexpr double eps = 1e-4;
  double abx = b.x - a.x, aby = b.y - a.y, apx = p.x - a.x, apy = p.y - a.y;
  double length = std::hypot(abx, aby);
  if (length < eps) return std::hypot(apx, apy) <= eps;
  if (std::fabs(abx * apy - aby * apx) / length > eps) return false;
  double along = (abx * apx + aby * apy) / length;
  return along >= -eps && along <= length + eps;
}

}  // namespace

bool PolygonContains(const std::vector<Vector2>& outline, Vector2 p) {
  std::size_t n = outline.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    Vector2 a = outline[i], b = outline[j];
    if (OnSegment(a, b, p)) return true;
    // Exactly one end must be above p, so a vertex level with p is not counted twice, and a level
    // edge never reaches the division below.
    if ((a.y > p.y) != (b.y > p.y)) {
      double x =
          a.x + (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

bool PolygonCollider2D::OverlapPoint(Vector2 world) const {
  return PolygonContains(points, world - WorldPosition(*gameObject()) - offset);
}

}  // namespace engine
