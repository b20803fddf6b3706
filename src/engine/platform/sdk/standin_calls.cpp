#include "engine/platform/sdk/standin_calls.h"

#include "engine/core/log.h"

namespace engine::standin {

void StandInCallLog::Record(std::string op, std::string detail) {
  engine::LogInfo("[sdk stand-in] " + sdkName_ + " " + op + (detail.empty() ? "" : " " + detail));
  calls_.push_back({op, std::move(detail)});
  // Observers may add or remove observers; walk a copy.
  auto observers = observers_;
  // An observer removed during this walk may still be told of the current call.
  for (const auto& [id, fn] : observers) fn(sdkName_, op);
}

std::uint64_t StandInCallLog::AddObserver(CallObserver observer) {
  std::uint64_t id = nextObserver_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void StandInCallLog::RemoveObserver(std::uint64_t id) {
  std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

}  // namespace engine::standin
