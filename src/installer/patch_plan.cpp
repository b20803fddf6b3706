/*
 * Keeps pending patches in a map under one lock; Take finds and erases under a single hold, so two
 * threads cannot get the same plan.
 */
#include "installer/patch_plan.h"

namespace installer {

void PatchPlan::Add(PatchSource source) {
  std::lock_guard g(lock_);
  // Copied first, because the next line empties `source`.
  std::string name = source.entry.name;
  planned_[name] = std::move(source);
}

std::optional<PatchSource> PatchPlan::Take(const std::string& name) {
  std::lock_guard g(lock_);
  auto it = planned_.find(name);
  if (it == planned_.end()) return std::nullopt;
  PatchSource source = std::move(it->second);
  planned_.erase(it);
  return source;
}

std::size_t PatchPlan::size() const {
  std::lock_guard g(lock_);
  return planned_.size();
}

}  // namespace installer
