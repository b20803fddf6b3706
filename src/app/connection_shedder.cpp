#include "app/connection_shedder.h"

#include <sys/socket.h>

namespace app {

ConnectionShedder::Slot* ConnectionShedder::Opened(int fd) {
  std::lock_guard l(lock_);
  slots_.push_back(Slot{fd, Clock::now(), false, false, {}});
  Slot* opened = &slots_.back();
  opened->self = std::prev(slots_.end());
  ++live_;
  while (live_ > ceiling_) {
    Slot* oldest = nullptr;
    for (Slot& s : slots_) {
      if (&s != opened && !s.busy && !s.shed && (oldest == nullptr || s.idleSince < oldest->idleSince)) oldest = &s;
    }
    if (oldest == nullptr) break;  // every other connection is answering: none to shed
    shutdown(oldest->fd, SHUT_RDWR);
    oldest->shed = true;
    --live_;
  }
  return opened;
}

void ConnectionShedder::Busy(Slot* slot) {
  std::lock_guard l(lock_);
  slot->busy = true;
}

void ConnectionShedder::Idle(Slot* slot) {
  std::lock_guard l(lock_);
  slot->busy = false;
  slot->idleSince = Clock::now();
}

bool ConnectionShedder::Closed(Slot* slot) {
  std::lock_guard l(lock_);
  const bool shed = slot->shed;
  if (!shed) --live_;
  slots_.erase(slot->self);
  return shed;
}

}  // namespace app
