/*
 * Looks up a manifest size, treating a null entry like an absent name.
 */
#include "boot/file_hash.h"

namespace boot {

std::int64_t ListedSize(const std::shared_ptr<const FileHashMap>& table, const std::string& name) {
  if (!table) return -1;
  auto it = table->find(name);
  return it != table->end() && it->second ? it->second->size : -1;
}

}  // namespace boot
