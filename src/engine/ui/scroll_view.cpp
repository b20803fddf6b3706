/*
 * Takes the whole drag sequence but moves only on Drag, changing the position that the canvas
 * layout reads.
 */
#include "engine/ui/scroll_view.h"

namespace engine {

bool ScrollRect::HandlesUIEvent(EventTriggerType type) const {
  return type == EventTriggerType::InitializePotentialDrag || type == EventTriggerType::BeginDrag ||
         type == EventTriggerType::Drag || type == EventTriggerType::EndDrag;
}

void ScrollRect::OnUIEvent(EventTriggerType type, BaseEventData& data) {
  if (type != EventTriggerType::Drag || !horizontal) return;
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  float range = contentWidth - viewportWidth;
  if (!pointer || range <= 0) return;
  // With content 1000 and viewport 400, a drag of -60 adds 60 / 600 = 0.1.
  horizontalPosition_ -= pointer->delta.x / range;
}

}  // namespace engine
