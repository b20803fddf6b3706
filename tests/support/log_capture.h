// The engine log as a test sees it: every message logged, from any thread, while a
// LogCapture lives. Header-only: a test that uses it links the engine already.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace testsupport {

class LogCapture {
 public:
  struct Entry {
    engine::LogType type;
    std::string text;
    std::string stack;
    // "<Type>: <text>", with "|<stack>" for errors, assertions and exceptions.
    std::string Line() const {
      std::string line(engine::LogTypeName(type));
      line.append(": ").append(text);
      if (type == engine::LogType::Error || type == engine::LogType::Assert || type == engine::LogType::Exception)
        line.append("|").append(stack);
      return line;
    }
  };

  LogCapture() {
    id_ = engine::SubscribeThreaded([this](std::string_view text, std::string_view stack, engine::LogType type) {
      std::lock_guard g(lock_);
      entries_.push_back({type, std::string(text), std::string(stack)});
    });
  }
  ~LogCapture() { engine::Unsubscribe(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages so far, in log order.
  std::vector<Entry> Entries() const {
    std::lock_guard g(lock_);
    return entries_;
  }
  // The texts of the messages so far (of `type` only, when given), in log order.
  std::vector<std::string> Texts(std::optional<engine::LogType> type = std::nullopt) const {
    std::lock_guard g(lock_);
    std::vector<std::string> texts;
    for (const Entry& e : entries_)
      if (!type || e.type == *type) texts.push_back(e.text);
    return texts;
  }
  // How many messages hold `part` in their Line().
  int Count(std::string_view part) const {
    std::lock_guard g(lock_);
    int n = 0;
    for (const Entry& e : entries_) n += e.Line().find(part) != std::string::npos;
    return n;
  }
  // True when a message's text starts with `prefix`.
  bool HasPrefix(std::string_view prefix) const {
    std::lock_guard g(lock_);
    for (const Entry& e : entries_)
      if (std::string_view(e.text).substr(0, prefix.size()) == prefix) return true;
    return false;
  }
  // Forgets the messages so far.
  void Clear() {
    std::lock_guard g(lock_);
    entries_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
  engine::SubscriptionId id_ = 0;
};

}  // namespace testsupport
