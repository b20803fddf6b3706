/*
 * Forks a child to run the body, then carries the result back two ways: the measured time through
 * a pipe, the verdict in the exit status.
 */
#include "support/child_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

ChildRun RunInChild(const std::function<bool()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("failed to create a pipe for a child process");
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    throw std::runtime_error("failed to fork a child process");
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    bool ok = false;
    auto start = std::chrono::steady_clock::now();
    try {
      ok = body();
    } catch (...) {
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)!::write(pipeFds[1], &seconds, sizeof seconds);
    // _exit runs no atexit handlers and flushes no stdio, so whatever the body printed must be
    // flushed here.
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipeFds[1]);
  ChildRun run;
  double seconds = 0;
  // A child that dies before its write leaves the pipe at end of file, because the parent closed
  // its own write end; seconds then stays 0.
  if (::read(pipeFds[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds)) run.seconds = seconds;
  ::close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  run.passed = run.exited && WEXITSTATUS(status) == 0;
  run.peakKiB = usage.ru_maxrss;
  return run;
}

}  // namespace testsupport
