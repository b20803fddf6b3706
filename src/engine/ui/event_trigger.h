// The event trigger: a UI event handler that takes every kind of UI event and runs
// the callbacks of its entries whose kind matches, in the order they were added.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/ui/ui_events.h"

namespace engine {

class EventTrigger : public Component, public UIEventHandler {
 public:
  using Callback = std::function<void(BaseEventData&)>;
  struct Entry {
    EventTriggerType eventID;
    std::vector<Callback> callback;
  };
  std::vector<Entry> triggers;

  bool HandlesUIEvent(EventTriggerType) const override { return true; }
  // Runs the matching callbacks. Entries added or removed by a callback take effect
  // from the next event; once this component is destroyed no further callback runs.
  void OnUIEvent(EventTriggerType type, BaseEventData& data) override;

  const char* TypeName() const override { return "EventTrigger"; }
};

}  // namespace engine
