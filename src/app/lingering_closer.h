// Closes sockets the way a client can read the last answer: a socket that the
// server gives up while the client may still be sending (an over-long head answered
// with 414 or 431, a refused request) is shut down for writing and its input read
// and dropped until the client closes, it stays quiet for 5 seconds, or 30 seconds
// pass. Closing it at once would make the kernel answer the client's next bytes with
// a reset, which destroys the answer before the client reads it.
//
// Thread safety: Take may be called from any thread; destroy after the server's
// threads stop.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace app {

class LingeringCloser {
 public:
  LingeringCloser();
  // Closes every socket still lingering and ends the thread.
  ~LingeringCloser();
  LingeringCloser(const LingeringCloser&) = delete;
  LingeringCloser& operator=(const LingeringCloser&) = delete;

  // Takes a socket of its own (for example a dup of the server's) and closes it
  // once its input is drained; closes it at once when 1,024 sockets already linger.
  void Take(int fd);

 private:
  using Clock = std::chrono::steady_clock;
  struct Lingering {
    Clock::time_point quietUntil;
    Clock::time_point until;
  };
  void Run();
  void Drop(int fd);

  int epoll_ = -1;
  int wake_ = -1;  // an eventfd that ends the thread
  std::mutex lock_;
  std::map<int, Lingering> sockets_;
  std::thread thread_;
};

}  // namespace app
