// Wires the resource subsystem into a world before it starts: GameManager's
// InstallerEnd then adds a ResourceManager to its object and calls its Init when
// bundles are in use, and its sprite-atlas hook asks that manager. (The scripts
// bundle joins each script state's loader when the resource bindings are
// registered, see bindings.h.)
//
// Thread safety: main thread, at start-up.
#pragma once

namespace resources {

void Install();

}  // namespace resources
