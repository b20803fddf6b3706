// Keeps the content server's connections under a ceiling: it knows each open
// connection and whether it is answering a request or idle (waiting for a request,
// or still receiving its head), and when a new connection takes the count past the
// ceiling it shuts down the connections idle longest, so fresh clients are served
// while idle and slow ones give way. A shed connection's socket is shut down, not
// closed: the server sees the end of the stream and closes it as usual.
//
// Thread safety: every member may be called from any server thread; Busy and Idle
// take no lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>

namespace app {

class ConnectionShedder {
 public:
  using Clock = std::chrono::steady_clock;
  struct Slot;

  // Holds at most `ceiling` connections that are not being shed.
  explicit ConnectionShedder(std::size_t ceiling) : ceiling_(ceiling) {}
  ConnectionShedder(const ConnectionShedder&) = delete;
  ConnectionShedder& operator=(const ConnectionShedder&) = delete;

  // Registers a new connection on socket `fd` as idle and sheds the connections
  // idle longest while the count passes the ceiling. The slot lives until Closed.
  Slot* Opened(int fd);
  // The connection started answering a request.
  void Busy(Slot* slot);
  // The connection finished a request and waits for the next one.
  void Idle(Slot* slot);
  // The connection is closing: forgets it, and returns whether it was shed. Must
  // come before its socket is closed.
  bool Closed(Slot* slot);

 private:
  std::mutex lock_;
  std::list<Slot> slots_;
  std::size_t live_ = 0;  // slots not being shed
  std::size_t ceiling_;
};

struct ConnectionShedder::Slot {
  explicit Slot(int socket) : fd(socket), idleSince(Clock::now().time_since_epoch().count()) {}
  int fd;
  std::atomic<Clock::rep> idleSince;  // when it last became idle
  std::atomic<bool> busy{false};
  bool shed = false;  // under the shedder's lock
  std::list<Slot>::iterator self;
};

}  // namespace app
