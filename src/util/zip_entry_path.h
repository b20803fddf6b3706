// Where a zip entry may be written: its name with "\" read as "/", resolved to a
// relative path below the target directory. Names that are absolute, start with a
// drive prefix or climb out of the target through ".." are refused.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace util {

struct EntryPath {
  // The name ends with a separator: the entry stands for a directory.
  bool directory = false;
  // The normalised path below the target, components joined by "/", without "."
  // or ".." steps; empty for the target itself.
  std::string relative;
};

// Resolves an entry name. Throws engine::Error "failed to extract '<name>': <reason>"
// for an absolute name, a drive prefix ("C:"), a name that climbs out of the
// target, or a file entry that names the target itself.
EntryPath ResolveEntryName(std::string_view name);

// Whether a symbolic link stored at `linkRelative` (a resolved relative path) and
// pointing at `target` stays below the target directory.
bool LinkStaysInside(std::string_view linkRelative, std::string_view target);

}  // namespace util
