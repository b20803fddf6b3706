// Paces the content server's responses: a connection whose response is ahead of
// its rate is suspended and resumed by one timer thread when its next block is
// due, so a paced download holds no worker thread while it waits.
//
// Thread safety: Suspend may be called from any server thread; the destructor
// runs on the thread that owns the server, before the server stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct MHD_Connection;

namespace app {

class ConnectionPacer {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionPacer();
  // Resumes every connection still waiting and ends the timer thread.
  ~ConnectionPacer();
  ConnectionPacer(const ConnectionPacer&) = delete;
  ConnectionPacer& operator=(const ConnectionPacer&) = delete;

  // Suspends `connection` (called from its content reader) and resumes it at
  // `due`. Returns false, suspending nothing, once the pacer is closing.
  bool Suspend(MHD_Connection* connection, Clock::time_point due);

  // Resumes every waiting connection at once and refuses further suspensions,
  // so the server can stop with no connection suspended.
  void Close();

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, MHD_Connection*> waiting_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace app
