// The patches an update will fetch instead of whole files: for each planned name,
// its patches.txt entry and where the base copy is (a path in the data directory or
// the package directory, or a "jar:" address inside an application package). A
// name is taken for each attempt: once taken and not planned again (the download
// queue plans a patch that did not arrive again), the retry of that name fetches
// the whole file.
//
// Thread safety: every member is safe from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "installer/patch_list.h"

namespace installer {

struct PatchSource {
  PatchEntry entry;
  std::string basePath;  // the copy whose MD5 is entry.baseMd5
};

class PatchPlan {
 public:
  // Plans `source` for its entry's name (replacing an earlier plan for it).
  void Add(PatchSource source);
  // The plan for `name`, removed from the plan; none when there is none.
  std::optional<PatchSource> Take(const std::string& name);
  // Names still planned.
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, PatchSource> planned_;
};

}  // namespace installer
