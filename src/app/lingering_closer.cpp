/*
 * Closes sockets without cutting off the last response: the sending side is shut at once, then
 * incoming bytes are read and discarded until the peer finishes or time runs out. Closing with
 * unread input could make TCP send a reset and lose that response. One background thread drains;
 * the lock guards the table it shares with Take.
 */
#include "app/lingering_closer.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app {
namespace {

constexpr auto kQuiet = std::chrono::seconds(5);
// Counted from Take and never extended: a client sending every 4 seconds keeps renewing the quiet
// limit, yet is dropped after 30.
constexpr auto kLongest = std::chrono::seconds(30);
constexpr std::size_t kMostSockets = 1024;

}  // namespace

LingeringCloser::LingeringCloser()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
  thread_ = std::thread([this] { Run(); });
}

LingeringCloser::~LingeringCloser() {
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  // Join before closing, so the thread cannot touch a closed descriptor.
  thread_.join();
  for (const auto& [fd, l] : sockets_) close(fd);
  close(wake_);
  close(epoll_);
}

void LingeringCloser::Take(int fd) {
  shutdown(fd, SHUT_WR);
  std::lock_guard l(lock_);
  const auto now = Clock::now();
  epoll_event e{};
  e.events = EPOLLIN | EPOLLRDHUP;
  e.data.fd = fd;
  // The descriptor is owned from here on, so one that cannot be watched is closed undrained.
  if (sockets_.size() >= kMostSockets || epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) {
    close(fd);
    return;
  }
  // Stored under the same lock as the registration, so Run cannot handle an event before the entry
  // exists.
  sockets_[fd] = {now + kQuiet, now + kLongest};
}

void LingeringCloser::Drop(int fd) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  sockets_.erase(fd);
}

void LingeringCloser::Run() {
  epoll_event events[64];
  char sink[16384];
  for (;;) {
    // The one second timeout lets deadlines expire without traffic.
    const int n = epoll_wait(epoll_, events, 64, 1000);
    std::lock_guard l(lock_);
    const auto now = Clock::now();
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_) return;
      auto it = sockets_.find(fd);
      if (it == sockets_.end()) continue;
      ssize_t got;
      while ((got = recv(fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
      }
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        Drop(fd);
      } else {
        it->second.quietUntil = now + kQuiet;
      }
    }
    for (auto it = sockets_.begin(); it != sockets_.end();) {
      const int fd = it->first;
      const bool over = now >= it->second.quietUntil || now >= it->second.until;
      // Step on first, since Drop erases the current entry.
      ++it;
      if (over) Drop(fd);
    }
  }
}

}  // namespace app
