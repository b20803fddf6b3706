/*
 * Looks up a float property without adding it when absent.
 */
#include "engine/assets/material.h"

namespace engine {

float Material::GetFloat(const std::string& property) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? 0.0f : it->second;
}

}  // namespace engine
