/*
 * Copies the matching callbacks before running any, so a callback may change the entries or
 * destroy the component while the loop works from its own copy.
 */
#include "engine/ui/event_trigger.h"

namespace engine {

void EventTrigger::OnUIEvent(EventTriggerType type, BaseEventData& data) {
  std::vector<Callback> due;
  for (const Entry& e : triggers)
    if (e.eventID == type) due.insert(due.end(), e.callback.begin(), e.callback.end());
  ObjectHandle self = handle();
  for (const Callback& fn : due) {
    if (!Resolve(self)) return;
    if (fn) fn(data);
  }
}

}  // namespace engine
