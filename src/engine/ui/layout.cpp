/*
 * Sets canvas rectangles from the top down. LayoutCanvases stores each root canvas's scale factor,
 * gives its RectTransform the whole screen, then LayOut recurses through the children, handing
 * each the rectangle its parent ended up with. ResolveRect does the arithmetic. CanvasScaleOf
 * reads the stored factor, so it reflects a screen size only after a layout pass for that size.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

void LayOut(GameObject& go, const WorldRect& parent, float scale) {
  WorldRect rect = parent;
  if (auto* rt = go.GetComponent<RectTransform>()) {
    if (rt->layout) {
      rect = ResolveRect(parent, *rt->layout, rt->pivot, scale);
      Vector2 position = rect.min + Vector2{rect.size.x * rt->pivot.x, rect.size.y * rt->pivot.y};
      // Graphics are marked only on a real change, so a layout pass over a still screen queues no
      // rebuilds.
      if (position != rt->position || rect.size != rt->size) {
        rt->position = position;
        rt->size = rect.size;
        for (const auto& c : go.components())
          if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled()) g->SetVerticesDirty();
      }
    } else {
      rect = {rt->min(), rt->size};
    }
  }
  WorldRect inner = rect;
  if (const auto* view = go.GetComponent<ScrollRect>()) {
    const Vector2 offset = view->ContentOffset();
    // Only the children's frame shifts, not the view's own rectangle. World y points up, so a
    // positive offset moves the content left and up.
    inner.min.x -= offset.x * scale;
    inner.min.y += offset.y * scale;
  }
  for (const auto& child : go.children()) LayOut(*child, inner, scale);
}

}  // namespace

float CanvasScaleFactor(const CanvasScaler& scaler, Vector2 screen) {
  const Vector2 ref = scaler.referenceResolution;
  if (!(ref.x > 0 && ref.y > 0 && screen.x > 0 && screen.y > 0) || !std::isfinite(ref.x) || !std::isfinite(ref.y))
    return 1;
  // A match that is not a number matches the width.
  const float match = std::isnan(scaler.matchWidthOrHeight) ? 0.0f : std::clamp(scaler.matchWidthOrHeight, 0.0f, 1.0f);
  // Ratios blend as logarithms, so doubling one side and halving the other cancel out at match
  // 0.5. With ratios 2 and 1 there, the logs 1 and 0 give 0.5, a scale of about 1.41.
  const float logWidth = std::log2(screen.x / ref.x), logHeight = std::log2(screen.y / ref.y);
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

WorldRect ResolveRect(const WorldRect& parent, const RectLayout& l, Vector2 pivot, float scale) {
  const Vector2 lo{parent.min.x + parent.size.x * l.anchorMin.x, parent.min.y + parent.size.y * l.anchorMin.y};
  const Vector2 hi{parent.min.x + parent.size.x * l.anchorMax.x, parent.min.y + parent.size.y * l.anchorMax.y};
  const Vector2 size = (hi - lo) + l.sizeDelta * scale;
  // The pivot picks the point between the anchors that anchoredPosition is measured from. With a
  // parent 100 wide, anchors 0 and 1, sizeDelta -20, pivot 0.5 and scale 1, the size is 80, the
  // position 50 and the left edge 10.
  const Vector2 reference{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
  const Vector2 position = reference + l.anchoredPosition * scale;
  return {{position.x - size.x * pivot.x, position.y - size.y * pivot.y}, size};
}

void LayoutCanvases(Vector2 screen) {
  for (const auto& root : Scene::Roots()) {
    auto* canvas = root->GetComponent<Canvas>();
    if (!canvas) continue;
    const auto* scaler = root->GetComponent<CanvasScaler>();
    canvas->scaleFactor = scaler ? CanvasScaleFactor(*scaler, screen) : 1;
    const WorldRect whole{{0, 0}, screen};
    if (auto* rt = root->GetComponent<RectTransform>()) {
      rt->position = {screen.x * rt->pivot.x, screen.y * rt->pivot.y};
      rt->size = screen;
    }
    for (const auto& child : root->children()) LayOut(*child, whole, canvas->scaleFactor);
  }
}

float CanvasScaleOf(const GameObject& object) {
  // The search starts at the object itself, and the nearest canvas wins.
  for (const GameObject* go = &object; go; go = go->parent())
    if (const auto* canvas = go->GetComponent<Canvas>()) return canvas->scaleFactor;
  return 1;
}

}  // namespace engine
