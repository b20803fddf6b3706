/*
 * Drops plain Log entries unless verbose, and writes the others to standard error, each as one
 * string.
 */
#include "app/console_log.h"

#include <fmt/format.h>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/core/log.h"

namespace app {

engine::SubscriptionId InstallConsoleLog(bool verbose) {
  // Static, so it outlives this call and is shared by every printer installed; entries logged on
  // different threads do not interleave.
  static std::mutex lock;
  return engine::SubscribeThreaded([verbose](std::string_view text, std::string_view stack, engine::LogType type) {
    bool withStack =
        type == engine::LogType::Error || type == engine::LogType::Assert || type == engine::LogType::Exception;
    if (!verbose && type == engine::LogType::Log) return;
    std::lock_guard g(lock);
    std::string line = fmt::format("[{}] {}\n", engine::LogTypeName(type), text);
    if (withStack && !stack.empty()) line += fmt::format("{}\n", stack);
    std::fwrite(line.data(), 1, line.size(), stderr);
  });
}

}  // namespace app
