/*
 * Turns drag events into scroll positions, and those positions into the children's offset in
 * canvas units.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/layout.h"

namespace engine {

bool ScrollRect::HandlesUIEvent(EventTriggerType type) const {
  return type == EventTriggerType::InitializePotentialDrag || type == EventTriggerType::BeginDrag ||
         type == EventTriggerType::Drag || type == EventTriggerType::EndDrag;
}

namespace {

// Moves a position by a drag of `pixels` over content `range` canvas units beyond
// the viewport, under a canvas of `scale`; within 0..1.
void Move(float& position, float pixels, float range, float scale) {
  // The negated tests also turn away NaN, so the division below has finite pixels and positive
  // divisors.
  if (!(range > 0) || !(scale > 0) || !std::isfinite(pixels)) return;
  const float from = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
  // Dragging right lowers the position: 50 pixels at scale 2 are 25 units, and over a range of 100
  // the position goes from 0.5 to 0.25.
  position = std::clamp(from - pixels / scale / range, 0.0f, 1.0f);
}

}  // namespace

Vector2 ScrollRect::ContentOffset() const {
  return {horizontal ? horizontalPosition_ * std::max(0.0f, contentWidth - viewportWidth) : 0.0f,
          vertical ? (1 - verticalPosition_) * std::max(0.0f, contentHeight - viewportHeight) : 0.0f};
}

void ScrollRect::OnUIEvent(EventTriggerType type, BaseEventData& data) {
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  // The other drag kinds are accepted but change nothing.
  if (type != EventTriggerType::Drag || !pointer) return;
  const float scale = CanvasScaleOf(*gameObject());
  if (horizontal) Move(horizontalPosition_, pointer->delta.x, contentWidth - viewportWidth, scale);
  if (vertical) Move(verticalPosition_, pointer->delta.y, contentHeight - viewportHeight, scale);
}

}  // namespace engine
