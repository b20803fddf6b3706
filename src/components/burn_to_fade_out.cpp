/*
 * Awake looks up the material once and keeps a handle; Update resolves that handle on each call,
 * so a material that has gone reads as null, and sends the cutoff only when it has changed.
 */
#include "components/burn_to_fade_out.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace components {

void BurnToFadeOut::Awake() {
  const auto* image = gameObject()->GetComponent<engine::Image>();
  engine::Material* m = image ? image->material() : nullptr;
  material_ = m ? m->handle() : engine::ObjectHandle{};
}

void BurnToFadeOut::Update() {
  engine::Material* m = material();
  if (!m) {
    if (!loggedNoMaterial_)
      engine::LogWarning("BurnToFadeOut has no image material, fade skipped: '" + gameObject()->Path() + "'");
    loggedNoMaterial_ = true;
    return;
  }
  // The last sent value starts at -1 and alphaCutoff at 0, so the first update with a material
  // sends 0 even if nobody has set it.
  if (alphaCutoff == _alphaCutoff) return;
  _alphaCutoff = alphaCutoff;
  m->SetFloat("_Cutoff", alphaCutoff);
}

}  // namespace components
