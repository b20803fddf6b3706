/*
 * Counts live connections under one lock, while Busy and Idle only set atomics that the scan in
 * Opened reads to pick a connection to shed.
 */
#include "app/connection_shedder.h"

#include <sys/socket.h>

namespace app {

ConnectionShedder::Slot* ConnectionShedder::Opened(int fd) {
  std::lock_guard l(lock_);
  slots_.emplace_back(fd);
  Slot* opened = &slots_.back();
  opened->self = std::prev(slots_.end());
  ++live_;
  while (live_ > ceiling_) {
    Slot* oldest = nullptr;
    Clock::rep oldestSince = 0;
    for (Slot& s : slots_) {
      if (&s == opened || s.busy.load(std::memory_order_relaxed) || s.shed) continue;
      const Clock::rep since = s.idleSince.load(std::memory_order_relaxed);
      if (oldest == nullptr || since < oldestSince) {
        oldest = &s;
        oldestSince = since;
      }
    }
    if (oldest == nullptr) break;  // every other connection is answering: none to shed
    // Closed takes the same lock before the socket closes, so this descriptor cannot yet belong to
    // another connection.
    shutdown(oldest->fd, SHUT_RDWR);
    oldest->shed = true;
    --live_;
  }
  return opened;
}

void ConnectionShedder::Busy(Slot* slot) { slot->busy.store(true, std::memory_order_relaxed); }

void ConnectionShedder::Idle(Slot* slot) {
  slot->idleSince.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  slot->busy.store(false, std::memory_order_relaxed);
}

bool ConnectionShedder::Closed(Slot* slot) {
  std::lock_guard l(lock_);
  const bool shed = slot->shed;
  // A shed slot already left the count in Opened; subtracting it again would let more connections
  // in than the ceiling.
  if (!shed) --live_;
  slots_.erase(slot->self);
  return shed;
}

}  // namespace app
