#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/layout.h"

namespace engine {

bool ScrollRect::HandlesUIEvent(EventTriggerType type) const {
  return type == EventTriggerType::InitializePotentialDrag || type == EventTriggerType::BeginDrag ||
         type == EventTriggerType::Drag || type == EventTriggerType::EndDrag;
}

void ScrollRect::OnUIEvent(EventTriggerType type, BaseEventData& data) {
  if (type != EventTriggerType::Drag || !horizontal) return;
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  const float range = contentWidth - viewportWidth;
  const float scale = CanvasScaleOf(*gameObject());
  if (!pointer || !(range > 0) || !(scale > 0) || !std::isfinite(pointer->delta.x)) return;
  const float from = std::isfinite(horizontalPosition_) ? std::clamp(horizontalPosition_, 0.0f, 1.0f) : 0.0f;
  horizontalPosition_ = std::clamp(from - pointer->delta.x / scale / range, 0.0f, 1.0f);
}

}  // namespace engine
