// The content server's "files.txt" for a run whose installer flow did not read it
// (the asset versions were equal): fetched on request, for the on-demand bundle
// downloads to check against. It is asked by the version text the installer read
// ("files.txt?v=<version>", see boot/cache_key.h), so that a cache's copy of another
// release is never taken for it, signed like the flow's copy when a content key is
// configured, and parsed by the flow's own reader.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "boot/file_hash.h"
#include "engine/core/status.h"
#include "engine/core/task.h"

namespace installer {

// A task that fetches the server's files.txt of the release `versionText` into
// `*table` and sets `*status`: ok when it was read, else why not (too large, a bad
// signature, a malformed line; `*table` then stays as it was). A transfer that fails
// is tried again without limit, as the flow's texts are; ending the task stops it.
engine::Task FetchServerManifest(std::string versionText, std::shared_ptr<boot::FileHashMap> table,
                                 std::shared_ptr<engine::Status> status);

}  // namespace installer
