// SaveZip and the unzip tasks: loops over ZipArchive and ZipExtractor.
#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "engine/log.h"
#include "util/lzma.h"
#include "util/zip_extraction.h"

namespace util {
namespace {

// How a task spreads the work over frames.
struct Pacing {
  int waitEvery;           // wait for the end of the frame before every n-th named entry
  bool createDirectories;  // create directory entries instead of skipping them
  bool reportEveryFile;    // report each file, not only the one right after a wait
};

// Where a task reads its archive from: a file, opened anew for each pass, or bytes.
struct Source {
  std::string path;
  std::vector<std::uint8_t> bytes;
  bool isFile;

  ZipArchive Open(const std::string& password) const {
    return isFile ? ZipArchive::OpenFile(path, password) : ZipArchive::OpenBytes(bytes, password);
  }
};

std::int32_t Narrow(std::int64_t n) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

engine::Task RunExtraction(Source source, std::string saveDir, std::string password, Pacing pacing,
                           LZMA::ResultCallback callback, LZMA::ProgressCallback progressCallback) {
  engine::LogInfo(saveDir);
  bool result = true;
  std::string error;
  std::optional<ZipExtractor> extractor;
  std::int32_t total = 0;
  try {
    extractor.emplace(saveDir);
    total = Narrow(source.Open(password).EntryCount());
  } catch (const std::exception& e) {
    engine::LogError(e.what());
    callback(false, e.what());
    co_return;
  }
  engine::LogInfo("zip totalNum:" + std::to_string(total));

  try {
    ZipArchive archive = source.Open(password);
    std::int64_t count = archive.EntryCount();
    std::int64_t named = 0;
    std::int32_t current = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      std::string name = archive.EntryName(i);
      if (name.empty()) continue;
      bool marked = named % pacing.waitEvery == 0;
      ++named;
      if (marked) co_await engine::EndOfFrame{};
      if (extractor->Extract(archive, i, name, pacing.createDirectories) != ZipExtractor::Outcome::File) continue;
      ++current;
      if (pacing.reportEveryFile || marked) progressCallback(name, current, total);
    }
  } catch (const std::exception& e) {
    engine::LogError(e.what());
    result = false;
    error = e.what();
  }
  callback(result, error);
}

void RequireCallbacks(const LZMA::ResultCallback& callback, const LZMA::ProgressCallback& progressCallback) {
  if (!callback || !progressCallback)
    throw std::invalid_argument("failed to start unzip: both the callback and the progress callback are required");
}

}  // namespace

bool LZMA::SaveZip(const std::string& saveDir, std::span<const std::uint8_t> ZipByte, const std::string& password) {
  engine::LogInfo(saveDir);
  try {
    ZipExtractor extractor(saveDir);
    ZipArchive archive = ZipArchive::OpenBytes(ZipByte, password);
    std::int64_t count = archive.EntryCount();
    for (std::int64_t i = 0; i < count; ++i) {
      std::string name = archive.EntryName(i);
      if (!name.empty()) extractor.Extract(archive, i, name, true);
    }
  } catch (const std::exception& e) {
    engine::LogError(e.what());
    return false;
  }
  return true;
}

engine::Task LZMA::unzipFile(std::string zipFilePath, std::string saveDir, std::string password,
                             ResultCallback callback, ProgressCallback progressCallback) {
  RequireCallbacks(callback, progressCallback);
  return RunExtraction(Source{std::move(zipFilePath), {}, true}, std::move(saveDir), std::move(password),
                       Pacing{25, true, true}, std::move(callback), std::move(progressCallback))
      .Named("LZMA.unzipFile");
}

engine::Task LZMA::unzipBytes(std::vector<std::uint8_t> bytes, std::string saveDir, std::string password,
                              ResultCallback callback, ProgressCallback progressCallback) {
  RequireCallbacks(callback, progressCallback);
  return RunExtraction(Source{{}, std::move(bytes), false}, std::move(saveDir), std::move(password),
                       Pacing{50, false, false}, std::move(callback), std::move(progressCallback))
      .Named("LZMA.unzip");
}

}  // namespace util
