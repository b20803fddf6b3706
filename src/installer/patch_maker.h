// Making the delta patches that the installer applies (patch_applier.h): zstd's
// prefix mode with long-distance matching, the base file's bytes as the prefix.
//
// Thread safety: pure function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace installer {

// A patch that rebuilds `target` from `base`: one zstd frame at compression `level`
// (1 to 22) with `base` as its prefix, made as the zstd tool's default
// (multi-threaded) mode makes it, with long-distance matching, a window that follows
// the larger file (2^(bit width of its size), at most 2^kPatchWindowLogMax) and
// the target's size in its header.
// Throws engine::Error ("failed to make a patch: <reason>").
std::string MakePatch(std::string_view base, std::string_view target, int level);

}  // namespace installer
