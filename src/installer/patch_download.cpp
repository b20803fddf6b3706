/*
 * Updates a resource by fetching a delta patch instead of the whole file. The patch is downloaded
 * into a scratch folder for that resource, applied to the base copy, and the checked result is
 * renamed over the resource in the data directory. The download's end callback does all of this
 * and reports one PatchOutcome, which tells a patch that could not be fetched from one that could
 * not be used. Clearing the scratch folder can spare partial downloads that are able to resume.
 */
#include "installer/patch_download.h"

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <fmt/format.h>

#include "boot/cache_key.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/http/web_request_jar.h"
#include "installer/manifest.h"
#include "installer/patch_applier.h"
#include "net/kept_partial.h"
#include "util/file_io.h"
#include "util/mapped_file.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// Copies the entry at the jar address `url` to `path`.
void Extract(const std::string& url, const std::string& path) {
  std::unique_ptr<engine::SchemeStream> in = engine::OpenJarStream(url);
  util::FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) engine::Fail("write", path, engine::ErrnoText(errno));
  std::vector<std::uint8_t> block(1 << 20);
  while (std::size_t n = in->Read(block.data(), block.size()))
    util::WriteAll(out.get(), block.data(), n, "write", path);
  // The result of closing is checked as well, because a file system may report a failed write only
  // then.
  if (!out.Close()) engine::Fail("write", path, engine::ErrnoText(errno));
}

// Applies the downloaded patch (its size and MD5 checked by the downloader) and
// installs the result; a failure says why it did not.
engine::Status Install(const std::string& dataDir, const std::string& patchPath, const PatchSource& source,
                       const boot::FileHash& expected) {
  const PatchEntry& e = source.entry;
  std::error_code ec;
  std::string basePath = source.basePath;
  // A base inside a jar has no path of its own to map, so it is first copied out next to the
  // patch.
  if (basePath.rfind("jar:", 0) == 0) {
    basePath = patchPath + ".base";
    Extract(source.basePath, basePath);
  }
  std::string target = dataDir + "/" + e.name;
  // The result is built beside its target, so the rename stays within one file system and swaps
  // the file in one step. Until then the resource's own name never shows a half-made file.
  std::string temp = target + std::string(net::HttpDownloader::downloadingFileExt);
  engine::Status applied;
  {
    // The inner scope unmaps the base before its extracted copy is deleted and before the target
    // is replaced.
    util::MappedFile base(basePath);
    applied = ApplyPatch(base, patchPath, temp, expected.size, expected.md5);
  }
  // The paths differ only when the base was extracted; otherwise basePath is the device's own file
  // and must stay.
  if (basePath != source.basePath) fs::remove(basePath, ec);
  if (!applied.ok()) return applied;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    engine::Status moved = engine::Status::Failure("cannot move the result into place: " + engine::ErrnoText(errno));
    fs::remove(temp, ec);
    return moved;
  }
  return engine::Status::Ok();
}

}  // namespace

std::string PatchFolder(const std::string& externalStorage) {
  return externalStorage + "/" + std::string(kPatchFolderName);
}

// Without keepResumable the whole folder goes. With it, what stays is partial downloads whose kept
// record can be read, and the folders that hold them.
void ClearPatchFolder(const std::string& externalStorage, bool keepResumable) {
  const std::string folder = PatchFolder(externalStorage);
  std::error_code ec;
  if (!keepResumable) {
    fs::remove_all(folder, ec);
    if (ec) engine::LogError("ClearPatchFolder e=" + ec.message());
    return;
  }
  // A folder per resource, each holding that resource's patch files.
  for (const fs::directory_entry& sub : fs::directory_iterator(folder, ec)) {
    // Each entry has its own error code, so trouble in one folder is logged and the others are
    // still cleared.
    std::error_code subEc;
    if (!sub.is_directory(subEc)) {
      fs::remove_all(sub.path(), subEc);
    } else {
      for (const fs::directory_entry& file : fs::directory_iterator(sub.path(), subEc)) {
        const std::string path = file.path().string();
        // The extension alone is not enough: a partial without a readable record is deleted like
        // any other leftover.
        if (path.ends_with(net::HttpDownloader::downloadingFileExt) && net::ReadKeptPartial(path)) {
          engine::LogInfo("ClearPatchFolder kept filePath=" + path);
          continue;
        }
        fs::remove_all(file.path(), subEc);
      }
      // A folder that still holds a kept partial is not empty and so stays.
      if (!subEc && fs::is_empty(sub.path(), subEc)) fs::remove(sub.path(), subEc);
    }
    if (subEc) engine::LogError("ClearPatchFolder e=" + subEc.message());
  }
}

// On each path through the callback, end is called once: Installed, Refused when the patch cannot
// be used or the run is ending, or DownloadFailed. Creating the folder can throw before any
// download starts, and end is then not called.
void StartPatchDownload(std::shared_ptr<DownloadContext> context, PatchSource source, boot::FileHash expected,
                        net::HttpDownloader::DownloadProgressCallback progress, std::function<void(PatchOutcome)> end) {
  std::string dataDir = context->externalStorage();
  // A folder per resource: two entries naming one patch file never share a download.
  std::string folder = PatchFolder(dataDir) + "/" + source.entry.name;
  fs::create_directories(folder);
  // Both names are plain file names (the list refuses others); the downloader
  // escapes the patch's name in its address.
  std::string local = source.entry.patchName;
  const std::int64_t listedSize = source.entry.patchSize;  // a longer body stops at once
  // These values are copied out before the call because its arguments may be evaluated in any
  // order, and the lambda moves source away.
  std::string key = boot::CacheKeys::ForContent(source.entry.patchMd5);
  std::string patchMd5 = source.entry.patchMd5;     // checked while the patch is written; a kept partial resumes
  // Shared because the two callbacks both need the flag after this function has returned.
  auto mismatched = std::make_shared<bool>(false);  // set and read on the download's callback thread
  net::HttpDownloader(
      context->webServer() + "/ABWorld/", folder + "/", local, std::move(progress),
      [context, source = std::move(source), expected = std::move(expected), dataDir, folder, local, mismatched,
       end = std::move(end)](bool ok, const std::string&) {
        std::string patchPath = folder + "/" + local;
        engine::Status installed = engine::Status::Failure("the run is ending");
        // A wrong digest also arrives with ok false, so it is tested first; otherwise it would be
        // reported as DownloadFailed.
        if (!ok && *mismatched) {  // the patch arrived but is not the one patches.txt lists
          engine::LogWarning(
              fmt::format("DownloadEndCallback patch refused fileName={} e=the patch's MD5 is not {}; "
                          "fetching it whole",
                          source.entry.name, source.entry.patchMd5));
          end(PatchOutcome::Refused);
          return;
        }
        if (!ok) {
          std::error_code ec;
          fs::remove(patchPath, ec);
          engine::LogWarning(fmt::format("DownloadEndCallback patch download failed fileName={}", source.entry.name));
          end(PatchOutcome::DownloadFailed);
          return;
        }
        if (!context->exiting()) {
          try {
            // Install can throw, for example while extracting the base. The catch turns that into
            // a refusal, so end is still called.
            installed = Install(dataDir, patchPath, source, expected);
          } catch (const std::exception& e) {
            installed = engine::Status::Failure(e.what());
          }
        }
        std::error_code ec;
        // The patch is of no use after this one attempt, so it is removed whether or not it was
        // installed.
        fs::remove(patchPath, ec);
        if (installed.ok())
          engine::LogInfo(
              fmt::format("DownloadEndCallback patched fileName={} base={}", source.entry.name, source.entry.baseMd5));
        else
          engine::LogWarning(fmt::format("DownloadEndCallback patch refused fileName={} e={}; fetching it whole",
                                         source.entry.name, installed.message()));
        end(installed.ok() ? PatchOutcome::Installed : PatchOutcome::Refused);
      },
      listedSize, key, std::move(patchMd5), [mismatched] { *mismatched = true; });
}

}  // namespace installer
