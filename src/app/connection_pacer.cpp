/*
 * Keeps suspended connections sorted by due time under one mutex. The timer thread sleeps until
 * the earliest is due, resumes it and looks again.
 */
#include "app/connection_pacer.h"

#include <sys/types.h>

#include <microhttpd.h>

namespace app {

ConnectionPacer::ConnectionPacer() : thread_([this] { Run(); }) {}

ConnectionPacer::~ConnectionPacer() {
  Close();
  thread_.join();
}

bool ConnectionPacer::Suspend(MHD_Connection* connection, Clock::time_point due) {
  std::lock_guard l(lock_);
  if (closing_) return false;
  // Suspended under the lock, so the timer cannot resume the connection before it is suspended.
  MHD_suspend_connection(connection);
  // Only a new earliest time must cut the sleep short: with 5 s waiting, an entry for 6 s wakes
  // nobody.
  const bool first = waiting_.empty() || due < waiting_.begin()->first;
  waiting_.emplace(due, connection);
  if (first) wake_.notify_one();
  return true;
}

void ConnectionPacer::Close() {
  std::lock_guard l(lock_);
  closing_ = true;
  for (const auto& [due, connection] : waiting_) MHD_resume_connection(connection);
  waiting_.clear();
  wake_.notify_one();
}

void ConnectionPacer::Run() {
  std::unique_lock l(lock_);
  while (!closing_) {
    if (waiting_.empty()) {
      wake_.wait(l);
      continue;
    }
    const auto due = waiting_.begin()->first;
    if (Clock::now() < due) {
      wake_.wait_until(l, due);
      continue;
    }
    MHD_resume_connection(waiting_.begin()->second);
    waiting_.erase(waiting_.begin());
  }
}

}  // namespace app
