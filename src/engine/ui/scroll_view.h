// The scroll view: a viewport over wider (or taller) content, with the view's
// place as normalised positions (0 at the left or bottom end, 1 at the right or top).
//
// Dragging moves the content with the pointer: a horizontal drag of d screen
// pixels, d / s canvas units under a canvas of scale s, changes the horizontal
// position by -(d / s) / (contentWidth - viewportWidth), kept within 0..1; content
// no wider than the viewport does not move. The children of a scroll view are
// drawn, and take pointer hits, only within its rectangle.
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/ui_events.h"

namespace engine {

class ScrollRect : public Component, public UIEventHandler {
 public:
  bool horizontal = true;
  float contentWidth = 0;   // canvas units
  float viewportWidth = 0;  // canvas units

  float horizontalNormalizedPosition() const { return horizontalPosition_; }
  void set_horizontalNormalizedPosition(float value) { horizontalPosition_ = value; }

  bool HandlesUIEvent(EventTriggerType type) const override;
  void OnUIEvent(EventTriggerType type, BaseEventData& data) override;

  const char* TypeName() const override { return "ScrollRect"; }

 private:
  float horizontalPosition_ = 0;
};

}  // namespace engine
