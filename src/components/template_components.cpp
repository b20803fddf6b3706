/*
 * Registers a factory that adds a BurnToFadeOut to the object built from a template and fills in
 * its one number.
 */
#include "components/template_components.h"

#include "components/burn_to_fade_out.h"
#include "engine/bundles/prefab.h"
#include "engine/core/game_object.h"

namespace components {

void AddTemplateComponents() {
  engine::AddTemplateComponent("BurnToFadeOut", [](engine::GameObject* go, const engine::PrefabComponent& c) {
    auto it = c.numbers.find("alphaCutoff");
    // Without "alphaCutoff" in the template the field is set to 0, whatever the component's own
    // initial value is.
    go->AddComponent<BurnToFadeOut>()->alphaCutoff = it != c.numbers.end() ? it->second : 0;
  });
}

}  // namespace components
