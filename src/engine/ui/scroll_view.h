// The scroll view: a viewport over wider or taller content (or both), with the
// view's place as normalised positions (0 at the left or bottom end, 1 at the right
// or top). Content starts at the viewport's left and top: the children move left by
// horizontal position x (contentWidth - viewportWidth), and up by (1 - vertical
// position) x (contentHeight - viewportHeight), in canvas units.
//
// Dragging moves the content with the pointer, on each axis the view scrolls: a
// drag of d screen pixels, d / s canvas units under a canvas of scale s, changes
// that axis's position by -(d / s) / (content - viewport), kept within 0..1; content
// no larger than the viewport does not move. The children of a scroll view are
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
  bool vertical = false;
  float contentHeight = 0;   // canvas units
  float viewportHeight = 0;  // canvas units

  float horizontalNormalizedPosition() const { return horizontalPosition_; }
  void set_horizontalNormalizedPosition(float value) { horizontalPosition_ = value; }
  float verticalNormalizedPosition() const { return verticalPosition_; }
  void set_verticalNormalizedPosition(float value) { verticalPosition_ = value; }
  // How far the children move, in canvas units: left (x) and up (y).
  Vector2 ContentOffset() const;

  bool HandlesUIEvent(EventTriggerType type) const override;
  void OnUIEvent(EventTriggerType type, BaseEventData& data) override;

  const char* TypeName() const override { return "ScrollRect"; }

 private:
  float horizontalPosition_ = 0;
  float verticalPosition_ = 1;  // the top
};

}  // namespace engine
