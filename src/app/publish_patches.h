// The delta side of `conch publish`: hashing resource files on every core, and the
// patches from earlier copies of changed files (earlier published content trees,
// the package's own copies) to the new ones, listed as "patches.txt".
//
// A patch is made for each file whose MD5 differs from a base copy of the same
// name, with zstd's prefix mode at level 19 and long-distance matching, and kept
// only when it is smaller than kMaxPatchShare of the new file. Patch files are
// written into the content tree's "ABWorld" folder (beside, then renamed over).
//
// Thread safety: each function runs its own threads and returns when they end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/publish_progress.h"

namespace app {

inline constexpr double kMaxPatchShare = 0.6;
inline constexpr int kPatchLevel = 19;

struct PublishedFile {
  std::string path;  // where its bytes are
  std::string md5;   // of those bytes, lower-case hex
  std::int64_t size = 0;
};
using PublishedFiles = std::map<std::string, PublishedFile>;  // by resource name

// The files `names` directly in `dir`, hashed on every core; `progress` (may be
// null) counts each. Throws engine::Error for a file that cannot be read.
PublishedFiles HashFiles(const std::string& dir, const std::vector<std::string>& names, PublishProgress* progress);

// The copies in the content tree `contentDir` ("ABWorld" folder), as its
// "files.txt" text `filesTxt` lists them, of the files of `current` whose listed
// MD5 differs, hashed as they are now. Throws UsageError for a malformed text.
PublishedFiles PreviousFiles(const std::string& contentDir, const std::string& filesTxt, const PublishedFiles& current);

struct PatchOutcome {
  std::string patchesTxt;   // the lines of every kept patch, sorted by name and base
  std::size_t written = 0;  // patches kept
  std::int64_t patchBytes = 0;
  std::int64_t savedBytes = 0;  // the new files' sizes less their patches', over kept patches
};

// Makes the patches from every base of `bases` to `current` into `abworldDir`, on
// every core; `progress` (may be null) counts each kept patch. Bases with the same
// name and MD5 are patched once.
PatchOutcome BuildPatches(const PublishedFiles& current, const std::vector<PublishedFiles>& bases,
                          const std::string& abworldDir, PublishProgress* progress);

}  // namespace app
