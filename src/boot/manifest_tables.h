// The manifest tables of the running world: the package's and the content server's
// "files.txt" (name to FileHash) and the on-demand names of "dlc.txt". Scripts reach
// the tables by reference and may replace them. The World owns them: they are
// created empty when it starts and are never cleared by the shell during its run.
//
// Thread safety: written on the main thread; download threads may read them while
// the main thread does not write (the installer fills them before downloads start).
#pragma once

#include <memory>

#include "boot/file_hash.h"

namespace boot {

struct ManifestTables {
  std::shared_ptr<FileHashMap> packageHash = std::make_shared<FileHashMap>();
  std::shared_ptr<FileHashMap> webserverHash = std::make_shared<FileHashMap>();
  std::shared_ptr<NameSet> downloadHash = std::make_shared<NameSet>();
};

// The running world's tables. Throws std::logic_error when no world holds tables.
ManifestTables& Manifests();

// Makes a fresh set of tables the running world's for the life of the object; one
// at a time (a second one throws std::logic_error).
class ManifestTablesInUse {
 public:
  ManifestTablesInUse();
  ~ManifestTablesInUse();
  ManifestTablesInUse(const ManifestTablesInUse&) = delete;
  ManifestTablesInUse& operator=(const ManifestTablesInUse&) = delete;

 private:
  ManifestTables tables_;
};

}  // namespace boot
