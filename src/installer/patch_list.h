// "patches.txt", the content server's list of delta patches beside "files.txt": one
// line per patch, five fields joined by "|":
//   resource name | base file's MD5 | patch file's name | patch file's MD5 | patch size
// A patch rebuilds the named resource (as "files.txt" lists it) from a copy of it
// whose MD5 is the base MD5; patch files live in "ABWorld" like resources.
//
// A line with fewer than five fields, a size that is not a decimal 64-bit integer
// or is negative, or a resource or patch name that is not a safe file name makes
// the whole text malformed. Empty lines are skipped; fields after the fifth are
// ignored; a later line for the same name and base wins.
//
// Thread safety: pure functions and a value type; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/status.h"

namespace installer {

struct PatchEntry {
  std::string name;       // the resource it rebuilds
  std::string baseMd5;    // the MD5 of the copy it applies to
  std::string patchName;  // its file name below "ABWorld"
  std::string patchMd5;   // the MD5 of the patch file
  std::int64_t patchSize = 0;
};

struct PatchList {
  engine::Status status;    // ok, or what was wrong with the text
  std::size_t badLine = 0;  // 1-based line of a failure
  // The patches by resource name and base MD5 (empty on a failure).
  std::map<std::pair<std::string, std::string>, PatchEntry> patches;

  // The patch that rebuilds `name` from a copy with MD5 `baseMd5`, if listed.
  const PatchEntry* Find(const std::string& name, const std::string& baseMd5) const;
};

// Parses a patches.txt text; a missing text is an empty list.
PatchList ParsePatchesTxt(const std::optional<std::string>& text);

// The line of `entry` (with its line feed), as ParsePatchesTxt reads it.
std::string PatchLine(const PatchEntry& entry);

// The patch file name for `name` against a base with MD5 `baseMd5`:
// "<name>.<baseMd5>.patch", or, when that would not fit the data directory
// (kMaxFileNameBytes), "<MD5 of name>.<baseMd5>.patch", so every resource name has one.
std::string PatchFileName(const std::string& name, const std::string& baseMd5);

}  // namespace installer
