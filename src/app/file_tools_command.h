// The file tool subcommands: `conch lzma` and `conch unzip`.
#pragma once

#include <memory>

#include "app/command.h"

namespace app {

std::unique_ptr<Command> MakeLzmaCommand();
std::unique_ptr<Command> MakeUnzipCommand();

}  // namespace app
