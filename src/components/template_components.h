// The components that scene and prefab templates may carry beyond the engine's own
// widgets: {"type": "BurnToFadeOut", "alphaCutoff": 1}.
//
// Thread safety: AddTemplateComponents is thread-safe.
#pragma once

namespace components {

// Makes templates accept the components' types; calling it again changes nothing.
void AddTemplateComponents();

}  // namespace components
