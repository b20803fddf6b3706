#include "net/http_downloader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/status.h"
#include "engine/http/http_settings.h"
#include "engine/http/transfer_setup.h"
#include "engine/http/url_escape.h"
#include "net/http_transfer.h"
#include "net/storage_room.h"

namespace net {

struct HttpDownloader::Job {
  std::string url;
  std::string savePath;
  std::string savePathDownloading;
  std::string fileName;
  int timeout = kDefaultTimeoutMs;
  bool isWriteFile = true;
  std::int64_t expectedSize = -1;
  std::int64_t maxContentBytes = kMaxContentBytes;
  std::function<void()> tooLarge;
  DownloadProgressCallback progress;
  DownloadEndCallback end;
  DownloadEndCallbackWithContent endWithContent;
};

namespace {

namespace fs = std::filesystem;
using Job = HttpDownloader::Job;

std::atomic<int> g_active{0};
std::atomic<int> g_timeoutMs{HttpDownloader::kDefaultTimeoutMs};
[[maybe_unused]] const bool reset = engine::OnRunReset([] { g_timeoutMs = HttpDownloader::kDefaultTimeoutMs; });

// How much a memory-mode body reserves ahead of its data.
constexpr std::int64_t kMemoryReserve = 64 << 10;

struct CurlHandle {
  CURL* easy = curl_easy_init();
  engine::http::HeaderList headers;
  ~CurlHandle() { curl_easy_cleanup(easy); }
};

// One download's body sink: the temporary file or the memory buffer.
struct Sink {
  explicit Sink(const Job& j) : job(j) {}
  const Job& job;
  std::FILE* file = nullptr;
  std::vector<char> content;
  std::int64_t contentLength = -1;
  std::int64_t limit = -1;  // the most bytes the body may have; -1: no bound
  std::int64_t stored = 0;
  std::optional<DownloadRoom> room;  // file mode: what the save folder may still take
  bool tooLarge = false;             // memory mode: the announced length passes the bound

  ~Sink() { Close(); }

  void Close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }

  engine::Status Begin(const ResponseHead& head) {
    if (head.status >= 400) return engine::Status::Failure(head.statusLine);
    contentLength = head.contentLength;
    if (job.expectedSize >= 0 && contentLength >= 0 && contentLength != job.expectedSize) {
      return engine::Status::Failure(
          fmt::format("the response announces {} bytes, {} are expected", contentLength, job.expectedSize));
    }
    limit = job.expectedSize >= 0 ? job.expectedSize : contentLength;
    if (job.isWriteFile) {
      room.emplace(fs::path(job.savePathDownloading).parent_path().string());
      if (limit > room->left()) {
        return engine::Status::Failure(
            fmt::format("the file needs {} bytes, its folder has room for {}", limit, room->left()));
      }
      file = std::fopen(job.savePathDownloading.c_str(), "wb");
      if (file == nullptr) return engine::Status::Failed("open", job.savePathDownloading, std::strerror(errno));
      return engine::Status::Ok();
    }
    if (contentLength < 0) return engine::Status::Failure("the response announced no content length");
    if (contentLength > job.maxContentBytes) {
      tooLarge = true;
      return engine::Status::Failure(
          fmt::format("content length {} exceeds the limit of {} bytes", contentLength, job.maxContentBytes));
    }
    // Grows with the data: an announced length is not yet a body.
    content.reserve(static_cast<std::size_t>(std::min(contentLength, kMemoryReserve)));
    return engine::Status::Ok();
  }

  engine::Status Store(const char* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, HttpDownloader::kBlockSize);
      const auto len = static_cast<std::int64_t>(n);
      if (limit >= 0 && stored + len > limit) {
        return engine::Status::Failure(job.expectedSize >= 0
                                           ? fmt::format("the body exceeds the expected size {}", limit)
                                           : fmt::format("the body exceeds the announced content length {}", limit));
      }
      if (job.isWriteFile) {
        if (!room->Take(len)) return engine::Status::Failed("write", job.savePathDownloading, "its folder is full");
        if (std::fwrite(data, 1, n, file) != n) {
          return engine::Status::Failed("write", job.savePathDownloading, std::strerror(errno));
        }
      } else {
        content.insert(content.end(), data, data + n);
      }
      stored += len;
      data += n;
      size -= n;
      if (job.progress) {
        try {
          job.progress(0.0f, static_cast<int>(n), job.fileName);
        } catch (const std::exception& e) {
          return engine::Status::Failure(fmt::format("the progress callback failed: {}", e.what()));
        }
      }
    }
    return engine::Status::Ok();
  }
};

// Runs one download; returns the body in memory mode, nothing in file mode. Throws
// engine::Error on failure.
std::optional<std::string> Download(const Job& job) {
  Sink sink(job);
  {
    engine::http::ConnectionSlot slot(engine::http::HostKey(job.url));
    CurlHandle h;
    if (h.easy == nullptr) throw engine::Error("failed to create a curl handle");
    const std::chrono::milliseconds timeout(job.timeout);
    engine::http::TransferSetup setup{.url = job.url, .freshConnection = true, .connectTimeout = timeout};
    if (!job.isWriteFile) setup.timeout = timeout;
    setup.receiveBufferSize = static_cast<long>(HttpDownloader::kBlockSize);
    setup.headers = {"Connection: close"};
    engine::http::SetUpTransfer(h.easy, setup, h.headers);
    HttpTransfer transfer(
        h.easy, {timeout, timeout, true}, [&](const ResponseHead& head) { return sink.Begin(head); },
        [&](const char* data, std::size_t size) { return sink.Store(data, size); });
    if (engine::Status status = transfer.Run(); !status.ok()) {
      if (sink.tooLarge && job.tooLarge) job.tooLarge();
      engine::Fail("download", job.url, status.message());
    }
  }
  if (job.isWriteFile) {
    if (sink.file == nullptr) engine::Fail("download", job.url, "no response");
    if (std::fflush(sink.file) != 0) engine::Fail("write", job.savePathDownloading, std::strerror(errno));
    sink.Close();
    const auto fileLength = static_cast<std::int64_t>(fs::file_size(job.savePathDownloading));
    if (fileLength != sink.contentLength) {
      throw engine::Error(
          fmt::format("url={} fileLength={} contentLength={}", job.url, fileLength, sink.contentLength));
    }
    std::error_code ec;
    fs::rename(job.savePathDownloading, job.savePath, ec);  // replaces an existing file
    if (ec) engine::Fail("move", job.savePathDownloading + "' to '" + job.savePath, ec.message());
    return std::nullopt;
  }
  if (sink.stored != sink.contentLength) {
    engine::Fail("download", job.url,
                 fmt::format("the body has {} of the announced {} bytes", sink.stored, sink.contentLength));
  }
  return std::string(sink.content.begin(), sink.content.end());
}

void OnThread(std::shared_ptr<const Job> job) {
  bool ok = false;
  std::optional<std::string> content;
  try {
    content = Download(*job);
    ok = true;
  } catch (const std::exception& e) {
    engine::LogError(fmt::format("{} e={}", job->url, e.what()));
    std::error_code ec;
    if (job->isWriteFile) fs::remove(job->savePathDownloading, ec);
    content.reset();
  }
  try {
    if (job->isWriteFile) {
      if (job->end) job->end(ok, job->fileName);
    } else if (job->endWithContent) {
      job->endWithContent(ok, job->fileName, content);
    }
  } catch (const std::exception& e) {
    engine::LogError(fmt::format("{} end callback failed: {}", job->url, e.what()));
  }
  g_active.fetch_sub(1);
}

std::shared_ptr<Job> MakeJob(const std::string& url, const std::string& savePath, const std::string& fileName,
                             bool isWriteFile, const std::string& query) {
  auto job = std::make_shared<Job>();
  job->url = url + engine::EscapePathSegment(fileName) + query;
  job->savePath = savePath + fileName;
  job->savePathDownloading = job->savePath + std::string(HttpDownloader::downloadingFileExt);
  job->fileName = fileName;
  job->timeout = g_timeoutMs.load();
  job->isWriteFile = isWriteFile;
  return job;
}

std::shared_ptr<const Job> Launch(std::shared_ptr<Job> job) {
  engine::http::EnsureCurl();
  std::shared_ptr<const Job> fixed = std::move(job);
  g_active.fetch_add(1);
  try {
    std::thread(OnThread, fixed).detach();
  } catch (...) {
    g_active.fetch_sub(1);
    throw;
  }
  return fixed;
}

}  // namespace

HttpDownloader::HttpDownloader(const std::string& url, const std::string& savePath, const std::string& fileName,
                               DownloadProgressCallback downloadProgressCallback,
                               DownloadEndCallback downloadEndCallback, std::int64_t expectedSize,
                               const std::string& query) {
  auto job = MakeJob(url, savePath, fileName, true, query);
  job->expectedSize = expectedSize;
  job->progress = std::move(downloadProgressCallback);
  job->end = std::move(downloadEndCallback);
  job_ = Launch(std::move(job));
}

HttpDownloader::HttpDownloader(const std::string& url, const std::string& savePath, const std::string& fileName,
                               DownloadProgressCallback downloadProgressCallback,
                               DownloadEndCallbackWithContent downloadEndCallbackWithContent, const std::string& query,
                               std::int64_t maxContentBytes, std::function<void()> tooLarge) {
  auto job = MakeJob(url, savePath, fileName, false, query);
  job->maxContentBytes = std::min(maxContentBytes, kMaxContentBytes);
  job->tooLarge = std::move(tooLarge);
  job->progress = std::move(downloadProgressCallback);
  job->endWithContent = std::move(downloadEndCallbackWithContent);
  job_ = Launch(std::move(job));
}

HttpDownloader::~HttpDownloader() = default;

const std::string& HttpDownloader::url() const { return job_->url; }
const std::string& HttpDownloader::savePath() const { return job_->savePath; }
const std::string& HttpDownloader::savePathDownloading() const { return job_->savePathDownloading; }
const std::string& HttpDownloader::fileName() const { return job_->fileName; }
int HttpDownloader::timeout() const { return job_->timeout; }
bool HttpDownloader::isWriteFile() const { return job_->isWriteFile; }

int HttpDownloader::ActiveCount() { return g_active.load(); }

void HttpDownloader::SetTimeoutForTesting(int ms) { g_timeoutMs.store(ms > 0 ? ms : kDefaultTimeoutMs); }

}  // namespace net
