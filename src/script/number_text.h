// Numbers as text: the shortest text that reads back to the same value.
#pragma once

#include <lua.hpp>

#include <string>

namespace script {

// "1", "0.1", "1e+300", "nan", "inf", "-inf".
std::string NumberText(double value);
// The same for a single-precision value (its own shortest text: 1.334, not 1.3339998722076416).
std::string NumberText(float value);

// The text of any script value as log lines show it: numbers by NumberText,
// everything else as `tostring` gives it.
std::string ValueText(lua_State* L, int idx);

}  // namespace script
