// ValueData: one piece of per-object configuration that object templates give a
// LuaBehaviour and scripts read. The shell neither sets nor reads its fields.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/object.h"

namespace components {

struct ValueData {
  std::string key;
  float value = 0;
  std::string strValue;
  engine::ObjectHandle objValue;  // any engine object; resolves to nothing once it dies
  bool boolValue = false;
  std::int32_t type = 0;  // meaning fixed by the scripts
};

}  // namespace components
