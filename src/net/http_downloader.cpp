#include "net/http_downloader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/status.h"
#include "engine/http/http_settings.h"
#include "engine/http/transfer_setup.h"
#include "engine/http/url_escape.h"
#include "net/callback_threads.h"
#include "net/http_transfer.h"
#include "net/kept_partial.h"
#include "net/response_head.h"
#include "net/storage_room.h"
#include "net/transfer_pool.h"
#include "net/whole_file.h"
#include "util/digest.h"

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
  std::string expectedMd5;
  std::function<void()> onMismatch;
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
// What libcurl reads from a socket at once, for a file larger than kSmallFileBytes
// or of unknown size.
constexpr long kReceiveBufferBytes = 256 << 10;
constexpr std::int64_t kSmallFileBytes = 64 << 10;
// Room for a response head beside a small file's body in its receive buffer.
constexpr long kHeadRoom = 4 << 10;
// The longest body file mode holds in memory rather than writing as it arrives.
constexpr std::size_t kHeldBodyBytes = 64 << 10;
// A file's write buffer: a few large writes rather than one per block.
constexpr std::size_t kWriteBufferBytes = 256 << 10;

// The destructor's body runs before the members are destroyed, so the easy handle is gone before
// the header list it may still point to. Cleaning up a null handle does nothing.
struct CurlHandle {
  CURL* easy = curl_easy_init();
  engine::http::HeaderList headers;
  ~CurlHandle() { curl_easy_cleanup(easy); }
};

// One download's body sink: the temporary file or the memory buffer. In file mode
// a body of up to kHeldBodyBytes is held until the transfer ends, then written and
// hashed by Conclude on the callback thread, so the pool's thread only receives; a
// longer one goes to the file as it arrives.
struct Sink {
  explicit Sink(const Job& j) : job(j) {}
  const Job& job;
  std::FILE* file = nullptr;
  std::optional<util::Digester> md5;  // file mode with an expected MD5
  std::vector<char> content;          // memory mode: the body; file mode: the part held
  std::int64_t contentLength = -1;
  std::int64_t limit = -1;  // the most bytes the body may have; -1: no bound
  std::int64_t stored = 0;
  std::optional<DownloadRoom> room;  // file mode: what the save folder may still take
  bool tooLarge = false;             // memory mode: the announced length passes the bound
  bool begun = false;                // file mode: the final head was accepted
  std::int64_t resumeFrom = 0;       // file mode: the kept partial's length, asked for with Range
  bool resumed = false;              // the server answered with the rest of the kept partial
  bool leftover = true;   // file mode: something stood at the temporary name at the start (or was not looked for)
  std::string validator;  // of the response, kept on the temporary file

  ~Sink() { Close(); }

  void Close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }

  engine::Status Begin(const ResponseHead& head) {
    if (head.status >= 400) return engine::Status::Failure(head.statusLine);
    contentLength = head.contentLength;
    if (job.isWriteFile && resumeFrom > 0 && head.status == 206) {
      if (engine::Status s = CheckPartialResponse(head, resumeFrom); !s.ok()) return s;
      if (contentLength < 0) return engine::Status::Failure("the partial response announced no content length");
      contentLength += resumeFrom;
      resumed = true;
      stored = resumeFrom;
    }
    if (job.expectedSize >= 0 && contentLength >= 0 && contentLength != job.expectedSize) {
      return engine::Status::Failure(
          fmt::format("the response announces {} bytes, {} are expected", contentLength, job.expectedSize));
    }
    validator = ValidatorOf(head);
    limit = job.expectedSize >= 0 ? job.expectedSize : contentLength;
    if (job.isWriteFile) {
      room.emplace(fs::path(job.savePathDownloading).parent_path().string());
      if (limit - stored > room->left()) {
        return engine::Status::Failure(
            fmt::format("the file needs {} bytes, its folder has room for {}", limit, room->left()));
      }
      if (!job.expectedMd5.empty()) md5.emplace(util::DigestKind::Md5);
      // A body that will be held whole takes its room at once rather than growing into it.
      if (limit >= 0 && limit - stored <= static_cast<std::int64_t>(kHeldBodyBytes)) {
        content.reserve(static_cast<std::size_t>(limit - stored));
      }
      begun = true;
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

  // File mode: creates the temporary file and writes the part held so far. A file
  // opened while its body still arrives (`midway`) carries the response's validator,
  // so a run cut short leaves a partial the next one can resume.
  engine::Status Open(bool midway) {
    file = std::fopen(job.savePathDownloading.c_str(), resumed ? "r+b" : "wb");
    if (file == nullptr) return engine::Status::Failed("open", job.savePathDownloading, std::strerror(errno));
    // A held body goes out in one write; a long one through a large buffer.
    if (limit < 0 || limit - stored > static_cast<std::int64_t>(kHeldBodyBytes)) {
      std::setvbuf(file, nullptr, _IOFBF, kWriteBufferBytes);
    }
    if (resumed) {  // the kept bytes count in the digest; anything past them is dropped
      if (engine::Status s = DigestKept(); !s.ok()) return s;
    }
    if (midway || resumed) KeepValidator(fileno(file), validator);
    engine::Status written = Write(content.data(), content.size());
    content.clear();
    content.shrink_to_fit();
    return written;
  }

  // Digests the kept partial's bytes and leaves the file positioned after them.
  engine::Status DigestKept() {
    std::vector<char> block(kHeldBodyBytes);
    for (std::int64_t left = resumeFrom; left > 0;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kHeldBodyBytes));
      if (std::fread(block.data(), 1, want, file) != want) {
        return engine::Status::Failed("read", job.savePathDownloading, "the kept part is shorter than it was");
      }
      if (md5) md5->Update(std::string_view(block.data(), want));
      left -= static_cast<std::int64_t>(want);
    }
    if (std::fseek(file, resumeFrom, SEEK_SET) != 0 || ::ftruncate(fileno(file), resumeFrom) != 0) {
      return engine::Status::Failed("open", job.savePathDownloading, std::strerror(errno));
    }
    return engine::Status::Ok();
  }

  engine::Status Write(const char* data, std::size_t n) {
    if (n == 0) return engine::Status::Ok();
    if (std::fwrite(data, 1, n, file) != n) {
      return engine::Status::Failed("write", job.savePathDownloading, std::strerror(errno));
    }
    if (md5) md5->Update(std::string_view(data, n));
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
        if (file == nullptr && content.size() + n <= kHeldBodyBytes) {
          content.insert(content.end(), data, data + n);
        } else if (engine::Status s = file == nullptr ? Open(true) : engine::Status::Ok(); !s.ok()) {
          return s;
        } else if (s = Write(data, n); !s.ok()) {
          return s;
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

// One download on its way: the handle and the sink the pool's thread fills.
struct Running {
  explicit Running(std::shared_ptr<const Job> j) : job(std::move(j)), sink(*job) {}
  std::shared_ptr<const Job> job;
  Sink sink;
  CurlHandle h;
  std::optional<HttpTransfer> transfer;
};

// File mode: fails, telling `onMismatch`, when the digest taken differs from the
// expected one.
void CheckDigest(const Job& job, Sink& sink) {
  if (job.expectedMd5.empty()) return;
  const std::string got = sink.md5->HexFinal();
  if (!util::SameHexDigest(got, job.expectedMd5)) {
    if (job.onMismatch) job.onMismatch();
    engine::Fail("download", job.url, fmt::format("its MD5 is {}, {} is expected", got, job.expectedMd5));
  }
}

void CheckLength(const Job& job, const Sink& sink, std::int64_t fileLength) {
  if (fileLength != sink.contentLength) {
    throw engine::Error(fmt::format("url={} fileLength={} contentLength={}", job.url, fileLength, sink.contentLength));
  }
}

// File mode: renames the temporary file over the file's name. Throws engine::Error.
void MoveIntoPlace(const Job& job) {
  std::error_code ec;
  fs::rename(job.savePathDownloading, job.savePath, ec);  // replaces an existing file
  if (ec) engine::Fail("move", job.savePathDownloading + "' to '" + job.savePath, ec.message());
}

// The end of a transfer that went well: returns the body in memory mode, nothing in
// file mode once the file is in place. Throws engine::Error on failure.
std::optional<std::string> Conclude(const Job& job, Sink& sink) {
  if (job.isWriteFile) {
    if (!sink.begun) engine::Fail("download", job.url, "no response");
    if (sink.file == nullptr && !sink.leftover) {  // held whole: checked before a file exists
      const std::string_view body(sink.content.data(), sink.content.size());
      CheckLength(job, sink, static_cast<std::int64_t>(body.size()));
      if (sink.md5) sink.md5->Update(body);
      CheckDigest(job, sink);
      StoreWholeFile(job.savePath, job.savePathDownloading, body);
      return std::nullopt;
    }
    if (sink.file == nullptr) {
      if (engine::Status opened = sink.Open(false); !opened.ok()) throw engine::Error(opened.message());
    }
    if (std::fflush(sink.file) != 0) engine::Fail("write", job.savePathDownloading, std::strerror(errno));
    const auto fileLength = static_cast<std::int64_t>(std::ftell(sink.file));
    sink.Close();
    CheckLength(job, sink, fileLength);
    CheckDigest(job, sink);
    MoveIntoPlace(job);
    return std::nullopt;
  }
  if (sink.stored != sink.contentLength) {
    engine::Fail("download", job.url,
                 fmt::format("the body has {} of the announced {} bytes", sink.stored, sink.contentLength));
  }
  return std::string(sink.content.begin(), sink.content.end());
}

// The caller's end callback, on a callback thread; the download is over then.
void End(const Job& job, bool ok, const std::optional<std::string>& content) {
  try {
    if (job.isWriteFile) {
      if (job.end) job.end(ok, job.fileName);
    } else if (job.endWithContent) {
      job.endWithContent(ok, job.fileName, content);
    }
  } catch (const std::exception& e) {
    engine::LogError(fmt::format("{} end callback failed: {}", job.url, e.what()));
  }
  g_active.fetch_sub(1);
}

// On a callback thread, once the transfer has left the pool: the file's last steps,
// or the error path, then the end callback.
void Finish(Running& run, const engine::Status& status) {
  const Job& job = *run.job;
  bool ok = false;
  std::optional<std::string> content;
  try {
    if (!status.ok()) {
      if (run.sink.tooLarge && job.tooLarge) job.tooLarge();
      engine::Fail("download", job.url, status.message());
    }
    content = Conclude(job, run.sink);
    ok = true;
  } catch (const std::exception& e) {
    engine::LogError(fmt::format("{} e={}", job.url, e.what()));
    run.sink.Close();
    std::error_code ec;
    if (job.isWriteFile) fs::remove(job.savePathDownloading, ec);
    content.reset();
  }
  End(job, ok, content);
}

// Sets the download's transfer up, with `headers` (a resume's Range and If-Range),
// and hands it to the pool.
void Submit(const std::shared_ptr<Running>& run, std::vector<std::string> headers) {
  const Job& job = *run->job;
  const std::chrono::milliseconds timeout(job.timeout);
  engine::http::TransferSetup setup{.url = job.url, .reuseConnection = true, .connectTimeout = timeout};
  if (!job.isWriteFile) setup.timeout = timeout;
  // A small file in one read, head and all, through a buffer its size: a large one
  // per file would cost a mapping.
  setup.receiveBufferSize = job.expectedSize >= 0 && job.expectedSize <= kSmallFileBytes
                                ? std::max<long>(CURL_MAX_WRITE_SIZE, static_cast<long>(job.expectedSize) + kHeadRoom)
                                : kReceiveBufferBytes;
  setup.headers = std::move(headers);
  Sink& sink = run->sink;
  engine::http::SetUpTransfer(run->h.easy, setup, run->h.headers);
  run->transfer.emplace(
      run->h.easy, HttpTransfer::Limits{timeout, timeout, true},
      [&sink](const ResponseHead& head) { return sink.Begin(head); },
      [&sink](const char* data, std::size_t size) { return sink.Store(data, size); });
  RunPooled(*run->transfer, job.url, [run](const engine::Status& status) { Finish(*run, status); });
}

// Removes a kept partial that cannot serve the download, saying why.
void DropKept(const Job& job, const std::string& why) {
  engine::LogWarning(fmt::format("HttpDownloader kept partial dropped filePath={} e={}; fetching it whole",
                                 job.savePathDownloading, why));
  std::error_code ec;
  fs::remove(job.savePathDownloading, ec);
}

// On a callback thread: a kept partial of the expected size whose MD5 matches is
// the file, moved into place with no request; any other is dropped and the file
// fetched whole.
void CheckKeptInPlace(const std::shared_ptr<Running>& run) {
  const Job& job = *run->job;
  std::string why;
  try {
    const std::string got = util::HexDigestOfFile(util::DigestKind::Md5, job.savePathDownloading);
    if (util::SameHexDigest(got, job.expectedMd5)) {
      MoveIntoPlace(job);
      engine::LogInfo("HttpDownloader kept partial checked in place filePath=" + job.savePath);
      End(job, true, std::nullopt);
      return;
    }
    why = fmt::format("its MD5 is {}, {} is expected", got, job.expectedMd5);
  } catch (const std::exception& e) {
    why = e.what();
  }
  DropKept(job, why);
  try {
    Submit(run, {});
  } catch (const std::exception& e) {
    engine::LogError(fmt::format("{} e={}", job.url, e.what()));
    End(job, false, std::nullopt);
  }
}

// Starts the download: resumes a shorter kept partial, checks one of the expected
// size in place, drops a longer one; with an expected MD5 only, which checks what
// a resume puts together. A file held whole never looks at its temporary name: the
// look-up would wait on the folder's lock behind every other download's new name.
void Start(const std::shared_ptr<Running>& run) {
  const Job& job = *run->job;
  if (run->h.easy == nullptr) throw engine::Error("failed to create a curl handle");
  const bool held = job.expectedSize >= 0 && job.expectedSize <= static_cast<std::int64_t>(kHeldBodyBytes);
  if (job.isWriteFile && !held) {
    std::error_code ec;
    run->sink.leftover = fs::status(job.savePathDownloading, ec).type() != fs::file_type::not_found;
  } else {
    run->sink.leftover = false;
  }
  std::optional<KeptPartial> kept;
  if (run->sink.leftover && !job.expectedMd5.empty()) kept = ReadKeptPartial(job.savePathDownloading);
  if (!kept) {
    Submit(run, {});
  } else if (job.expectedSize < 0 || kept->size < job.expectedSize) {
    run->sink.resumeFrom = kept->size;
    Submit(run, {fmt::format("Range: bytes={}-", kept->size), "If-Range: " + kept->validator});
  } else if (kept->size == job.expectedSize) {  // hashing a large file is not for the caller's thread
    PostToCallbackThread([run] { CheckKeptInPlace(run); });
  } else {
    DropKept(job, fmt::format("it holds {} bytes, {} are expected", kept->size, job.expectedSize));
    Submit(run, {});
  }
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
    Start(std::make_shared<Running>(fixed));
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
                               const std::string& query, std::string expectedMd5, std::function<void()> onMismatch) {
  auto job = MakeJob(url, savePath, fileName, true, query);
  job->onMismatch = std::move(onMismatch);
  job->expectedSize = expectedSize;
  job->expectedMd5 = std::move(expectedMd5);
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

// Negative values restore the default just as 0 does.
void HttpDownloader::SetTimeoutForTesting(int ms) { g_timeoutMs.store(ms > 0 ? ms : kDefaultTimeoutMs); }

}  // namespace net
