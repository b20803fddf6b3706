/*
 * Keeps one pointer to the tables of the single live ManifestTablesInUse: its constructor sets the
 * pointer, its destructor clears it, and Manifests() follows it or throws.
 */
#include "boot/manifest_tables.h"

#include <stdexcept>

namespace boot {
namespace {

ManifestTables* current = nullptr;

}  // namespace

ManifestTables& Manifests() {
  if (!current) throw std::logic_error("failed to reach the manifest tables: no world is running");
  return *current;
}

ManifestTablesInUse::ManifestTablesInUse() {
  // A constructor that throws never runs its destructor, so a refused second object leaves the
  // first one's tables in place.
  if (current) throw std::logic_error("failed to start a world's manifest tables: another world holds them");
  current = &tables_;
}

ManifestTablesInUse::~ManifestTablesInUse() { current = nullptr; }

}  // namespace boot
