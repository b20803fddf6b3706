// Turning one asset record of a bundle (bundle_format.h) into the asset object
// scripts load: bytes kept as they are, or read into a prefab, a sprite atlas or
// a manifest.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/bundles/bundle_format.h"
#include "engine/core/object.h"

namespace engine {

// Makes the asset of `record`, named for the record. The payload moves into the
// asset (or is released once read into a structure), so a payload is held once;
// a record is made into an asset at most once. Throws std::runtime_error naming
// the fault for a payload that does not read; the record keeps its payload then.
// `bundleName` names the bundle in errors.
std::unique_ptr<Object> MakeBundleAsset(BundleAssetRecord& record, const std::string& bundleName);

}  // namespace engine
