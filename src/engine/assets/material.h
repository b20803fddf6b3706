// Materials: a shader name and the named float properties that the shader reads
// ("_Cutoff", ...).
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <string>

#include "engine/core/object.h"

namespace engine {

class Material : public Object {
 public:
  explicit Material(std::string shaderName = "UI/Default") : shaderName_(std::move(shaderName)) {}

  const std::string& shaderName() const { return shaderName_; }

  // Sets a float property, adding it when absent.
  void SetFloat(const std::string& property, float value) { floats_[property] = value; }
  // The float property's value, or 0 when it was never set.
  float GetFloat(const std::string& property) const;
  bool HasFloat(const std::string& property) const { return floats_.count(property) != 0; }

  const char* TypeName() const override { return "Material"; }

 private:
  std::string shaderName_;
  std::map<std::string, float> floats_;
};

}  // namespace engine
