// Rebuilding a resource file from the copy the device already has and a delta patch:
// one zstd frame whose prefix (the "patch-from" reference) is the base file's bytes.
// The patch is read in blocks and decoded straight into the output file, mapped at
// its announced size: that mapping is the decoder's window and its only file-sized
// buffer, no heap buffer is taken, and the output's pages are let go from the
// process as they are digested, so memory stays small whatever the file's size. The
// MD5 is taken as the bytes are made (the file is not read again); the base is read
// through a mapping the caller holds, whose pages are let go in the same steps.
//
// Thread safety: pure functions over their arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/status.h"
#include "util/mapped_file.h"

namespace installer {

// The largest window (as a power of two) a patch may use: 1 GiB, the most zstd
// decodes on 32-bit devices too. Patches are made within it; files larger than it
// still patch, with matches reaching back at most that far.
inline constexpr int kPatchWindowLogMax = 30;

// Applies the patch file at `patchPath` to `base` and writes the result to `outPath`
// (created or truncated). Ok only when the patch is one well-formed frame that
// announces `expectedSize` bytes and the output has exactly that size and the MD5
// `expectedMd5` (lower-case hex). Otherwise a failure whose message is the reason
// alone (the caller names the file), with `outPath` removed; the output's space is
// reserved first, so a full disk fails here with its reason.
engine::Status ApplyPatch(const util::MappedFile& base, const std::string& patchPath, const std::string& outPath,
                          std::int64_t expectedSize, std::string_view expectedMd5);

}  // namespace installer
