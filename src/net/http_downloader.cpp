#include "net/http_downloader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/http/http_settings.h"
#include "engine/core/log.h"
#include "net/http_transfer.h"

namespace net {

struct HttpDownloader::Job {
  std::string url;
  std::string savePath;
  std::string savePathDownloading;
  std::string fileName;
  int timeout = kDefaultTimeoutMs;
  bool isWriteFile = true;
  DownloadProgressCallback progress;
  DownloadEndCallback end;
  DownloadEndCallbackWithContent endWithContent;
};

namespace {

namespace fs = std::filesystem;
using Job = HttpDownloader::Job;

std::atomic<int> g_active{0};
std::atomic<int> g_timeoutMs{HttpDownloader::kDefaultTimeoutMs};

[[noreturn]] void Fail(std::string message) { throw std::runtime_error(std::move(message)); }

struct CurlHandle {
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

// One download's body sink: the temporary file or the memory buffer.
struct Sink {
  explicit Sink(const Job& j) : job(j) {}
  const Job& job;
  std::FILE* file = nullptr;
  std::vector<char> content;
  std::int64_t contentLength = -1;
  std::int64_t stored = 0;

  ~Sink() { Close(); }

  void Close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }

  std::optional<std::string> Begin(const ResponseHead& head) {
    if (head.status >= 400) return head.statusLine;
    contentLength = head.contentLength;
    if (job.isWriteFile) {
      file = std::fopen(job.savePathDownloading.c_str(), "wb");
      if (file == nullptr) return fmt::format("failed to open '{}': {}", job.savePathDownloading, std::strerror(errno));
      return std::nullopt;
    }
    if (contentLength < 0) return std::string("the response announced no content length");
    if (contentLength > HttpDownloader::kMaxContentBytes) {
      return fmt::format("content length {} exceeds the limit of {} bytes", contentLength,
                         HttpDownloader::kMaxContentBytes);
    }
    content.resize(static_cast<std::size_t>(contentLength));
    return std::nullopt;
  }

  std::optional<std::string> Store(const char* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, HttpDownloader::kBlockSize);
      if (contentLength >= 0 && stored + static_cast<std::int64_t>(n) > contentLength) {
        return fmt::format("the body exceeds the announced content length {}", contentLength);
      }
      if (job.isWriteFile) {
        if (std::fwrite(data, 1, n, file) != n) {
          return fmt::format("failed to write '{}': {}", job.savePathDownloading, std::strerror(errno));
        }
      } else {
        std::memcpy(content.data() + stored, data, n);
      }
      stored += static_cast<std::int64_t>(n);
      data += n;
      size -= n;
      if (job.progress) {
        try {
          job.progress(0.0f, static_cast<int>(n), job.fileName);
        } catch (const std::exception& e) {
          return fmt::format("the progress callback failed: {}", e.what());
        }
      }
    }
    return std::nullopt;
  }
};

// Steps 1 to 7/8 of a download; throws with the failure text.
std::optional<std::string> Download(const Job& job) {
  Sink sink(job);
  {
    engine::http::ConnectionSlot slot(engine::http::HostKey(job.url));
    CurlHandle h;
    if (h.easy == nullptr) Fail("failed to create a curl handle");
    CURL* e = h.easy;
    curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 50L);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(HttpDownloader::kBlockSize));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(job.timeout));
    h.headers = curl_slist_append(h.headers, "Connection: close");
    h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);

    const std::chrono::milliseconds timeout(job.timeout);
    HttpTransfer transfer(
        e, {timeout, timeout, true}, [&](const ResponseHead& head) { return sink.Begin(head); },
        [&](const char* data, std::size_t size) { return sink.Store(data, size); });
    if (auto error = transfer.Run()) Fail(fmt::format("failed to download '{}': {}", job.url, *error));
  }
  if (job.isWriteFile) {
    if (sink.file == nullptr) Fail(fmt::format("failed to download '{}': no response", job.url));
    if (std::fflush(sink.file) != 0) {
      Fail(fmt::format("failed to write '{}': {}", job.savePathDownloading, std::strerror(errno)));
    }
    sink.Close();
    const auto fileLength = static_cast<std::int64_t>(fs::file_size(job.savePathDownloading));
    if (fileLength != sink.contentLength) {
      Fail(fmt::format("url={} fileLength={} contentLength={}", job.url, fileLength, sink.contentLength));
    }
    std::error_code ec;
    fs::rename(job.savePathDownloading, job.savePath, ec);  // replaces an existing file
    if (ec) Fail(fmt::format("failed to move '{}' to '{}': {}", job.savePathDownloading, job.savePath, ec.message()));
    return std::nullopt;
  }
  if (sink.stored != sink.contentLength) {
    Fail(fmt::format("failed to download '{}': the body has {} of the announced {} bytes", job.url, sink.stored,
                     sink.contentLength));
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
                             bool isWriteFile) {
  auto job = std::make_shared<Job>();
  job->url = url + fileName;
  job->savePath = savePath + fileName;
  job->savePathDownloading = job->savePath + std::string(HttpDownloader::downloadingFileExt);
  job->fileName = fileName;
  job->timeout = g_timeoutMs.load();
  job->isWriteFile = isWriteFile;
  return job;
}

std::shared_ptr<const Job> Launch(std::shared_ptr<Job> job) {
  EnsureCurl();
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
                               DownloadEndCallback downloadEndCallback) {
  auto job = MakeJob(url, savePath, fileName, true);
  job->progress = std::move(downloadProgressCallback);
  job->end = std::move(downloadEndCallback);
  job_ = Launch(std::move(job));
}

HttpDownloader::HttpDownloader(const std::string& url, const std::string& savePath, const std::string& fileName,
                               DownloadProgressCallback downloadProgressCallback,
                               DownloadEndCallbackWithContent downloadEndCallbackWithContent) {
  auto job = MakeJob(url, savePath, fileName, false);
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
