// The manifest tables' value type and the tables themselves: the package's and the
// content server's "files.txt" (name to FileHash) and the on-demand names of
// "dlc.txt". Scripts reach the tables by reference and may replace them.
//
// Thread safety: written on the main thread; download threads may read them while
// the main thread does not write (the installer fills them before downloads start).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace boot {

struct FileHash {
  std::string md5;        // 32 lower-case hex digits as the manifest wrote them
  std::int64_t size = 0;  // bytes
};

using FileHashMap = std::map<std::string, std::shared_ptr<FileHash>>;
using NameSet = std::set<std::string>;

struct ManifestTables {
  std::shared_ptr<FileHashMap> packageHash = std::make_shared<FileHashMap>();
  std::shared_ptr<FileHashMap> webserverHash = std::make_shared<FileHashMap>();
  std::shared_ptr<NameSet> downloadHash = std::make_shared<NameSet>();
};

// The size `table` lists for `name`, or -1 when the table is missing or does not
// list it.
std::int64_t ListedSize(const std::shared_ptr<const FileHashMap>& table, const std::string& name);

// The tables of this run (created empty, never cleared by the shell).
ManifestTables& Manifests();

}  // namespace boot
