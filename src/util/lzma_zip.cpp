// SaveZip and the unzip tasks: loops over ZipArchive and ZipExtractor.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/http/web_request.h"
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

// Where a task reads its archive from: a file, opened anew for each pass, or the
// body that a finished web request keeps.
struct Source {
  explicit Source(std::string file) : path(std::move(file)) {}
  explicit Source(std::unique_ptr<engine::WebRequest> request) : fetched(std::move(request)) {}

  std::string path;
  std::unique_ptr<engine::WebRequest> fetched;

  // The span points into the body that the request owns. RunExtraction keeps its Source in the
  // coroutine frame, so the body outlasts the archive opened on it.
  ZipArchive Open(const std::string& password) const {
    if (!fetched) return ZipArchive::OpenFile(path, password);
    engine::DownloadHandler* handler = fetched->downloadHandler();
    const std::vector<std::uint8_t>* body = handler ? handler->GetData() : nullptr;
    return ZipArchive::OpenBytes(body ? std::span<const std::uint8_t>(*body) : std::span<const std::uint8_t>(),
                                 password);
  }
};

// Fits a 64-bit count into the callback's 32-bit type by clamping: 3000000000 becomes 2147483647
// and -1 becomes 0.
std::int32_t Narrow(std::int64_t n) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

// Opens the source twice, once to count the entries and once to extract them. Strings, callbacks
// and source are taken by value because the coroutine frame must own them across the waits;
// references could dangle by the next frame.
engine::Task RunExtraction(Source source, std::string saveDir, std::string password, Pacing pacing,
                           LZMA::ResultCallback callback, LZMA::ProgressCallback progressCallback) {
  engine::LogInfo(saveDir);
  bool result = true;
  std::string error;
  // Optional because it is built inside the first try block, where a failure is reported, but used
  // in the second.
  std::optional<ZipExtractor> extractor;
  std::int32_t total = 0;
  try {
    extractor.emplace(saveDir);
    total = Narrow(source.Open(password).EntryCount());
  } catch (const std::exception& e) {
    engine::LogError(e.what());
    callback(false, e.what());
    // Ends the task here, so the callback at the bottom cannot run a second time.
    co_return;
  }
  engine::LogInfo("zip totalNum:" + std::to_string(total));

  try {
    ZipArchive archive = source.Open(password);
    std::int64_t count = archive.EntryCount();
    // `named` counts every entry with a name, directories included, and sets the pace; `current`
    // counts extracted files only. As `total` covers all entries, `current` can end below it.
    std::int64_t named = 0;
    std::int32_t current = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      std::string name = archive.EntryName(i);
      if (name.empty()) continue;
      // Tested before the increment, so with waitEvery 25 the values 0, 25 and 50 match and the
      // waits fall before the 1st, 26th and 51st named entries.
      bool marked = named % pacing.waitEvery == 0;
      ++named;
      if (marked) co_await engine::EndOfFrame{};
      if (extractor->Extract(archive, i, name, pacing.createDirectories) != ZipExtractor::Outcome::File) continue;
      ++current;
      // The mark belongs to this entry alone: if the entry after a wait is a directory, the loop
      // has already moved on, and without reportEveryFile nothing is reported until a file follows
      // a later wait. An exception from the progress callback ends the extraction as a failure.
      if (pacing.reportEveryFile || marked) progressCallback(name, current, total);
    }
  } catch (const std::exception& e) {
    engine::LogError(e.what());
    result = false;
    error = e.what();
  }
  // Called outside the try block, so an exception thrown by the callback itself is not caught here
  // and cannot lead to a second call.
  callback(result, error);
}

engine::Task FetchAndExtract(std::string address, std::string saveDir, std::string password,
                             LZMA::ResultCallback callback, LZMA::ProgressCallback progressCallback) {
  std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(address);
  request->Send();
  // The lambda holds a plain pointer; the request stays owned by this coroutine's frame until the
  // wait is over.
  co_await engine::Until{[r = request.get()] { return r->isDone(); }};
  if (request->isNetworkError() || request->isHttpError()) {
    std::string error = "failed to fetch '" + address + "': " + request->error();
    engine::LogError(error);
    callback(false, error);
    co_return;
  }
  // Built as a named value first: a temporary aggregate passed straight into a
  // co_await expression is copied wrongly into the child's frame by GCC 12.
  Source source(std::move(request));
  // The child reports the result through `callback`, so this coroutine calls it only when the
  // fetch fails.
  co_await RunExtraction(std::move(source), std::move(saveDir), std::move(password), Pacing{50, false, false},
                         std::move(callback), std::move(progressCallback));
}

void RequireCallbacks(const LZMA::ResultCallback& callback, const LZMA::ProgressCallback& progressCallback) {
  if (!callback || !progressCallback)
    throw std::invalid_argument("failed to start unzip: both the callback and the progress callback are required");
}

}  // namespace

// Runs the whole extraction in one call without waiting for frames. Entries without a name are
// skipped, and the first exception ends the loop.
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
  // This function is no coroutine, so a missing callback throws at the call itself and not later,
  // when the task runs.
  RequireCallbacks(callback, progressCallback);
  return RunExtraction(Source(std::move(zipFilePath)), std::move(saveDir), std::move(password), Pacing{25, true, true},
                       std::move(callback), std::move(progressCallback))
      .Named("LZMA.unzipFile");
}

engine::Task LZMA::unzip(std::string zipFilePath, std::string saveDir, std::string password, ResultCallback callback,
                         ProgressCallback progressCallback) {
  RequireCallbacks(callback, progressCallback);
  return FetchAndExtract(std::move(zipFilePath), std::move(saveDir), std::move(password), std::move(callback),
                         std::move(progressCallback))
      .Named("LZMA.unzip");
}

}  // namespace util
