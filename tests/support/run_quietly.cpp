/*
 * Spawns a command with both output streams discarded, waits for it and turns any failure into an
 * exception.
 */
#include "support/run_quietly.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

void RunQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until the spawn; args needs at
  // least the program name.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) throw std::runtime_error("failed to run '" + args[0] + "'");
  int status = 0;
  waitpid(pid, &status, 0);
  // A command killed by a signal counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("'" + args[0] + "' failed");
}

}  // namespace testsupport
