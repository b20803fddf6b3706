// Rebuilding a resource file from the copy the device already has and a delta patch:
// one zstd frame whose prefix (the "patch-from" reference) is the base file's bytes.
// The patch is read in blocks and the output written in blocks, so memory stays at
// the decoder's window (at most the output's size, never above 2^kPatchWindowLogMax)
// whatever the file's size; the base is read through a mapping the caller holds.
//
// Thread safety: pure functions over their arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace installer {

// The largest window (as a power of two) a patch may use; patches are made within it.
inline constexpr int kPatchWindowLogMax = 27;

// Applies the patch file at `patchPath` to `base` and writes the result to `outPath`
// (created or truncated). True only when the patch is one well-formed frame that
// announces `expectedSize` bytes and the output has exactly that size and the MD5
// `expectedMd5` (lower-case hex). Otherwise false, with the reason in `*error` and
// `outPath` removed.
bool ApplyPatch(std::string_view base, const std::string& patchPath, const std::string& outPath,
                std::int64_t expectedSize, std::string_view expectedMd5, std::string* error);

}  // namespace installer
