// The canvas layout: works out the rectangles of UI objects with layout data from
// their anchors, anchored position, size delta and pivot, resolved against the
// parent's rectangle, top down from each canvas.
//
// A root object with a Canvas covers the screen; its canvas scaler gives the scale
// factor (canvas units to screen pixels) from the reference resolution and
// `matchWidthOrHeight`, so the canvas measures screen / scale in canvas units. The
// children of a scroll view are moved by its content offset (scroll_view.h).
// Objects without layout data keep their rectangles and pass them on to their children.
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/vector.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class CanvasScaler;
class GameObject;

// A rectangle in world units: the lower-left corner and the size.
struct WorldRect {
  Vector2 min;
  Vector2 size;
  bool operator==(const WorldRect&) const = default;
};

// The scale factor of a scaler for a screen size: the width ratio and the height
// ratio to the reference resolution, blended in logarithm by the match (a match
// that is not a number counts as 0; a size that is not positive and finite gives 1).
float CanvasScaleFactor(const CanvasScaler& scaler, Vector2 screen);

// The rectangle of an object with `layout` and `pivot` inside `parent`, with
// `scale` world units per canvas unit.
WorldRect ResolveRect(const WorldRect& parent, const RectLayout& layout, Vector2 pivot, float scale);

// Lays out every root canvas of the scene over a screen of that size. Graphics whose
// rectangle moved are marked for the next rebuild.
void LayoutCanvases(Vector2 screen);

// The scale factor of the canvas an object is under (1 when under none).
float CanvasScaleOf(const GameObject& object);

}  // namespace engine
