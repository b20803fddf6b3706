// What the stand-in SDKs share: the list of operations the shell called (for tests,
// scripts and the events-file player) and the observers told of each call.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::standin {

// One operation called on a stand-in: its name ("login", "pay", ...) and a short
// description of its arguments. Secrets (tokens, keys, passwords) are never kept.
struct StandInCall {
  std::string op;
  std::string detail;
};

// Told of every operation called on a stand-in, with the stand-in's name
// ("channel" or "voice") and the operation's name.
using CallObserver = std::function<void(const std::string& sdkName, const std::string& op)>;

class StandInCallLog {
 public:
  explicit StandInCallLog(std::string sdkName) : sdkName_(std::move(sdkName)) {}
  // Records a call, logs it as "[sdk stand-in] <sdk> <op> <detail>" and tells the
  // observers.
  void Record(std::string op, std::string detail = {});
  const std::vector<StandInCall>& calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  // Adds an observer; returns its id for RemoveObserver.
  std::uint64_t AddObserver(CallObserver observer);
  void RemoveObserver(std::uint64_t id);

 private:
  std::string sdkName_;
  std::vector<StandInCall> calls_;
  std::vector<std::pair<std::uint64_t, CallObserver>> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace engine::standin
