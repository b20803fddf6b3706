/*
 * Runs the conch binary as a child process with its three standard streams on pipes, and supplies
 * the file helpers the tests build their folders with. RunConch forks, ExecConch replaces the
 * child, and the parent drains both outputs in one poll loop before collecting the exit status.
 */
#include "run_conch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

void ExecConch(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string bin = CONCH_BIN;
  argv.push_back(bin.data());
  // execv takes non-const char pointers, so they point into this copy, which must not change after
  // they are taken.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  // _exit skips the exit handlers and stdio buffers inherited from the test process.
  _exit(127);
}

Result RunConch(const std::vector<std::string>& args, const std::string& input, const std::string& inputAfter) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // If the child kept in[1], its own standard input would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    ExecConch(args);
  }
  close(in[0]);
  // While the parent holds a write end, read on that pipe never reports end of file and the loop
  // below would not finish.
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
        // poll skips negative descriptors, so a finished stream stays in the array harmlessly.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
        if (!fed && r.out.find(inputAfter) != std::string::npos) feed();
      }
    }
  }
  // If inputAfter never appeared, standard input is still open and is closed here.
  feed();
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::string ScratchDir(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(CONCH_TEST_TMP) / "e2e" / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace e2e
