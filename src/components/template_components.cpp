#include "components/template_components.h"

#include "components/burn_to_fade_out.h"
#include "engine/core/game_object.h"
#include "engine/assets/prefab.h"

namespace components {

void AddTemplateComponents() {
  engine::AddTemplateComponent("BurnToFadeOut", [](engine::GameObject* go, const engine::PrefabComponent& c) {
    go->AddComponent<BurnToFadeOut>()->alphaCutoff = c.hasNumber ? c.number : 0;
  });
}

}  // namespace components
