// Storing a file whose bytes are all at hand so that its name shows it whole or not
// at all, with as few changes to its folder as the file system allows: the bytes go
// to an unnamed file in the target's folder (O_TMPFILE), linked under the target's
// name once written; where that name is taken, linked under the temporary name and
// renamed over it. Where the file system (or a missing /proc) has no unnamed files,
// the bytes go to the temporary name, renamed over the target. A process killed
// midway leaves nothing under the target's name, and an unnamed file leaves nothing
// at all. Nothing is flushed to the disk: the caller syncs when it needs to.
//
// Thread safety: any thread; calls running together must not share a temporary name.
#pragma once

#include <string>
#include <string_view>

namespace net {

// Stores `bytes` at `path`, replacing what is there, through `tempPath` (beside it;
// replaced too when it is needed and taken) wherever a name is needed before the
// file is complete. Throws
// engine::Error ("failed to open|write '<tempPath>': ...", "failed to move
// '<tempPath>' to '<path>': ...") and then leaves `tempPath` absent and `path` as
// it was.
void StoreWholeFile(const std::string& path, const std::string& tempPath, std::string_view bytes);

}  // namespace net
