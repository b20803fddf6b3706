#include "boot/file_hash.h"

namespace boot {

ManifestTables& Manifests() {
  static ManifestTables tables;
  return tables;
}

}  // namespace boot
