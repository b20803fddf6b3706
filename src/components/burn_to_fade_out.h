// BurnToFadeOut: copies `alphaCutoff` to the "_Cutoff" float of its image's
// material whenever the value changes, so that changes made from outside reach the
// image's shader. The material is the one the image on the same object has when
// this component wakes; without one the fade is skipped, with one log line.
//
// Thread safety: main thread only.
#pragma once

#include "engine/assets/material.h"
#include "engine/core/component.h"

namespace components {

class BurnToFadeOut : public engine::Component {
 public:
  float _alphaCutoff = -1;  // the value last sent
  float alphaCutoff = 0;    // the value to show; changed from outside

  // The material fed, or nullptr.
  engine::Material* material() const { return engine::ResolveAs<engine::Material>(material_); }

  void Awake() override;
  void Update() override;
  const char* TypeName() const override { return "BurnToFadeOut"; }

 private:
  engine::ObjectHandle material_;
  bool loggedNoMaterial_ = false;
};

}  // namespace components
