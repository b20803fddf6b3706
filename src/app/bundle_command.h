// `conch bundle SOURCE_DIR OUT_DIR`: builds the bundle files and the manifest
// bundle "ABWorld" from a folder of bundle descriptions (resources/bundle_builder.h).
#pragma once

#include <memory>

#include "app/command.h"

namespace app {

std::unique_ptr<Command> MakeBundleCommand();

}  // namespace app
