// The value type of the manifest tables: one "files.txt" entry (name to FileHash),
// and the table types (see manifest_tables.h for the tables themselves).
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

// The size `table` lists for `name`, or -1 when the table is missing or does not
// list it.
std::int64_t ListedSize(const std::shared_ptr<const FileHashMap>& table, const std::string& name);

}  // namespace boot
