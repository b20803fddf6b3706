// One patched resource download: the patch file fetched from the content server's
// "ABWorld" folder (its name percent-encoded as one path segment) into the data
// directory's patch folder (a sub-folder per resource), its MD5 and size checked against patches.txt, applied
// to the base copy (a copy out of an application package is first extracted into
// the patch folder), and the result moved over the resource file only when its
// size and MD5 equal the manifest's. The patch folder is scratch space: whatever an
// interrupted run left there is deleted by ClearPatchFolder, but for the partial
// patches it kept with their validator (net/kept_partial.h), which the next
// download of the same patch resumes.
//
// Thread safety: StartPatchDownload from any thread; its callbacks run on the
// download's thread. ClearPatchFolder on the main thread while no patch download runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "boot/file_hash.h"
#include "installer/download_context.h"
#include "installer/patch_plan.h"
#include "net/http_downloader.h"

namespace installer {

// The patch folder of the data directory `externalStorage`.
std::string PatchFolder(const std::string& externalStorage);

// Deletes the patch folder and what it holds; with `keepResumable`, the partial
// patches that carry their validator stay (and the folders holding them). Logs a
// failure and goes on.
void ClearPatchFolder(const std::string& externalStorage, bool keepResumable = false);

// How a patched download ended.
enum class PatchOutcome {
  Installed,       // the rebuilt file is in place
  DownloadFailed,  // the patch did not arrive (the server, the network or the disk failed)
  Refused,         // the patch arrived but is not usable: its size, MD5 or result is wrong
};

// Starts the download of `source`'s patch on a download thread; `progress` sees the
// patch's bytes. Once it ends, `end` is called on that thread with Installed when
// the rebuilt file (`expected` gives its MD5 and size) is in place in the data
// directory, otherwise with the kind of failure (the patch and partial output
// deleted, the resource file as it was). Throws when the download cannot be started.
void StartPatchDownload(std::shared_ptr<DownloadContext> context, PatchSource source, boot::FileHash expected,
                        net::HttpDownloader::DownloadProgressCallback progress, std::function<void(PatchOutcome)> end);

}  // namespace installer
