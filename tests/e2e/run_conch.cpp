/*
 * Runs the conch binary as a child process, with its argument array built before the fork.
 * RunConch joins the child to three pipes, polls both outputs together so that neither can fill up
 * and stall it, and reaps it once both have closed. StartConch discards the output and returns at
 * once, leaving the wait to its caller.
 */
#include "run_conch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

namespace {

// conch's command line, made before a fork: a child forked from a process with
// threads may only call async-signal-safe functions (an allocation can wait for
// ever on a lock another thread held at the fork).
class CommandLine {
 public:
  explicit CommandLine(const std::vector<std::string>& args) : words_{CONCH_BIN} {
    words_.insert(words_.end(), args.begin(), args.end());
    // The pointers lead into the strings of words_, so they are taken only after the last
    // insertion, which could move them.
    for (auto& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
  }
  // In the forked child: replaces it with conch.
  [[noreturn]] void Exec() const {
    execv(argv_[0], argv_.data());
    _exit(127);
  }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

}  // namespace

Result RunConch(const std::vector<std::string>& args, const std::string& input, const std::string& inputAfter) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  const CommandLine command(args);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A copy of in[1] left open in the child would keep its standard input from ever ending.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    command.Exec();
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  Result r;
  bool fed = false;
  auto feed = [&] {
    if (fed) return;
    fed = true;
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
  };
  if (inputAfter.empty()) feed();
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream is still watched.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
        // Searching all output so far finds a marker split between two reads.
        if (!fed && r.out.find(inputAfter) != std::string::npos) feed();
      }
    }
  }
  feed();
  int status = 0;
  waitpid(pid, &status, 0);
  // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

pid_t StartConch(const std::vector<std::string>& args) {
  const CommandLine command(args);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    command.Exec();
  }
  return pid;
}

}  // namespace e2e
