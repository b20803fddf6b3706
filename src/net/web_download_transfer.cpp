// One resumable download on the worker: HEAD for the size, a GET (ranged when an
// existing file is continued) with one retry without a range, decoding and writing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <strings.h>
#include <unistd.h>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "net/http_transfer.h"
#include "net/web_download.h"
#include "net/web_download_decoder.h"
#include "net/web_download_internal.h"

namespace net::webdownload_internal {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void Fail(std::string message) { throw std::runtime_error(std::move(message)); }

bool IsHttps(const std::string& url) { return url.size() >= 5 && strncasecmp(url.c_str(), "https", 5) == 0; }

// The easy handle of one download, reused for HEAD and GET so the connection is kept.
struct Easy {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }
  void Reset(const std::string& url) {
    curl_easy_reset(easy);
    curl_slist_free_all(headers);
    headers = nullptr;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 50L);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));  // never Negotiate or NTLM
    if (IsHttps(url)) curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  }
  void Add(const std::string& header) { headers = curl_slist_append(headers, header.c_str()); }
};

// Runs a transfer, aborted when `stop` is triggered.
std::optional<std::string> RunStoppable(HttpTransfer& transfer, const std::stop_token& stop) {
  std::stop_callback abort(stop, [&] { transfer.Abort(); });
  return transfer.Run();
}

HttpTransfer::Limits LimitsOf(const Core& c) {
  return {std::chrono::milliseconds(0), std::chrono::milliseconds(c.stallMs.load()), true};
}

struct Length {
  std::int64_t size = -1;
  std::string validator;  // a strong ETag, else Last-Modified; "" when neither
};

// GetLength: a HEAD with no extra headers.
Length GetLength(Easy& e, const Core& c, const std::string& url, const std::stop_token& stop) {
  e.Reset(url);
  curl_easy_setopt(e.easy, CURLOPT_NOBODY, 1L);
  HttpTransfer transfer(
      e.easy, LimitsOf(c),
      [](const ResponseHead& head) -> std::optional<std::string> {
        if (head.status >= 400) return head.statusLine;
        return std::nullopt;
      },
      nullptr, e.multi);
  if (auto error = RunStoppable(transfer, stop)) Fail(fmt::format("failed to get the length of '{}': {}", url, *error));
  Length length;
  length.size = transfer.head().contentLength;
  const std::string etag = transfer.head().Header("ETag");
  length.validator = !etag.empty() && etag.rfind("W/", 0) != 0 ? etag : transfer.head().Header("Last-Modified");
  return length;
}

// The target file and the position written so far.
struct Target {
  Core& c;
  std::string path;
  std::FILE* file = nullptr;
  bool resumed = false;  // opened to continue an existing file
  std::int64_t pos = 0;

  ~Target() {
    if (file != nullptr) std::fclose(file);
  }

  void Open(bool resume) {
    std::error_code ec;
    resumed = resume && fs::exists(path, ec);
    file = std::fopen(path.c_str(), resumed ? "ab" : "wb");
    if (file == nullptr) Fail(fmt::format("failed to open '{}': {}", path, std::strerror(errno)));
    pos = resumed ? static_cast<std::int64_t>(fs::file_size(path)) : 0;
  }

  std::optional<std::string> Truncate() {
    if (ftruncate(fileno(file), 0) != 0) return fmt::format("failed to truncate '{}': {}", path, std::strerror(errno));
    pos = 0;
    return std::nullopt;
  }

  std::optional<std::string> Write(const std::uint8_t* data, std::size_t size) {
    if (pos + static_cast<std::int64_t>(size) > kMaxSize) {
      return fmt::format("the file grows past {} bytes, the largest size a download may have", kMaxSize);
    }
    if (std::fwrite(data, 1, size, file) != size || std::fflush(file) != 0) {
      return fmt::format("failed to write '{}': {}", path, std::strerror(errno));
    }
    pos += static_cast<std::int64_t>(size);
    c.loadedSize.store(static_cast<std::int32_t>(pos), std::memory_order_relaxed);
    return std::nullopt;
  }

  void Close() {
    if (std::fclose(file) != 0) {
      file = nullptr;
      Fail(fmt::format("failed to write '{}': {}", path, std::strerror(errno)));
    }
    file = nullptr;
  }
};

// Whether a 206 answers the range that was asked for, unencoded.
std::optional<std::string> CheckPartial(const ResponseHead& head, std::int64_t start) {
  const std::string range = head.Header("Content-Range");
  const std::string expected = fmt::format("bytes {}-", start);
  if (range.rfind(expected, 0) != 0) {
    return fmt::format("the partial response covers '{}', not '{}'", range, expected);
  }
  if (BodyDecoder::ForContentEncoding(head.Header("Content-Encoding")) != BodyDecoder::Kind::Identity) {
    return std::string("the partial response is content-coded");
  }
  return std::nullopt;
}

struct Attempt {
  bool responded = false;  // a 2xx head was accepted and the body began
  std::optional<std::string> error;
};

// One GET (createHttpWebRequest and writeStream): ranged from `start` when start > 0.
Attempt Fetch(Easy& e, Core& c, Target& target, const std::string& url, std::int64_t start,
              const std::string& validator, bool retried, const std::stop_token& stop) {
  e.Reset(url);
  curl_easy_setopt(e.easy, CURLOPT_HTTPGET, 1L);
  e.Add(fmt::format("Accept: {}", WebDownload::_accept));
  e.Add(fmt::format("User-Agent: {}", WebDownload::_userAgent));
  e.Add(fmt::format("Accept-Language: {}", WebDownload::_acceptLanguage));
  // A range counts bytes of the coded body, which cannot be decoded from the middle.
  e.Add(fmt::format("Accept-Encoding: {}", start > 0 ? std::string_view("identity") : WebDownload::_acceptEncoding));
  e.Add(fmt::format("Accept-Charset: {}", WebDownload::_acceptCharset));
  if (start > 0) {
    e.Add(fmt::format("Range: bytes={}-", start));
    if (!validator.empty()) e.Add("If-Range: " + validator);
  }
  if (IsHttps(url)) e.Add("Connection: Keep-Alive");
  e.Add("Expect:");
  curl_easy_setopt(e.easy, CURLOPT_HTTPHEADER, e.headers);

  Attempt attempt;
  std::unique_ptr<BodyDecoder> decoder;
  auto onHead = [&](const ResponseHead& head) -> std::optional<std::string> {
    if (head.status >= 400) return head.statusLine;
    if (start > 0 && head.status == 206) {
      if (auto bad = CheckPartial(head, start)) return bad;
    }
    // The server sends the whole file: start it again.
    if (target.resumed && (head.status == 200 || retried)) {
      if (auto error = target.Truncate()) return error;
    }
    decoder = std::make_unique<BodyDecoder>(BodyDecoder::ForContentEncoding(head.Header("Content-Encoding")));
    c.loadedSize.store(static_cast<std::int32_t>(target.pos), std::memory_order_relaxed);
    attempt.responded = true;
    return std::nullopt;
  };
  auto onBody = [&](const char* data, std::size_t size) {
    return decoder->Feed(data, size, [&](const std::uint8_t* block, std::size_t n) { return target.Write(block, n); });
  };
  HttpTransfer transfer(e.easy, LimitsOf(c), onHead, onBody, e.multi);
  attempt.error = RunStoppable(transfer, stop);
  if (!attempt.error && decoder) attempt.error = decoder->Finish();
  if (attempt.error) attempt.error = fmt::format("failed to download '{}': {}", url, *attempt.error);
  return attempt;
}

void Publish(Core& c, int state, std::optional<std::string> error) {
  c.error = std::move(error);
  c.state.store(state, std::memory_order_release);
}

}  // namespace

void RunOnce(Core& c, std::stop_token stop) {
  const std::string url = c.webPath;
  const std::string path = c.savePath;
  const bool resume = c.resumeBroken;
  try {
    const fs::path dir = fs::path(path).parent_path();
    if (!dir.empty()) fs::create_directories(dir);
    c.fileSize.store(0, std::memory_order_relaxed);

    EnsureCurl();
    Easy e;
    if (e.easy == nullptr || e.multi == nullptr) Fail("failed to create a curl handle");
    const Length length = GetLength(e, c, url, stop);
    if (length.size > kMaxSize) {
      Fail(fmt::format("failed to download '{}': its size {} does not fit in 32 bits", url, length.size));
    }
    const auto totalSize = static_cast<std::int32_t>(length.size);
    c.totalSize.store(totalSize, std::memory_order_relaxed);

    Target target{c, path};
    target.Open(resume);
    if (target.pos > kMaxSize) Fail(fmt::format("failed to continue '{}': it is larger than {} bytes", path, kMaxSize));
    const std::int64_t start = target.resumed ? target.pos : 0;
    if (start == totalSize) {  // already complete: no GET
      target.Close();
      c.fileSize.store(totalSize, std::memory_order_relaxed);
      Publish(c, WebDownload::kFinished, std::nullopt);
      return;
    }

    Attempt first = Fetch(e, c, target, url, start, length.validator, false, stop);
    if (first.error && !first.responded) {
      if (stop.stop_requested()) Fail(*first.error);
      engine::LogInfo("[WebDownload] Error retry error:" + *first.error);
      Attempt retry = Fetch(e, c, target, url, 0, {}, true, stop);
      if (retry.error) Fail(*retry.error);
    } else if (first.error) {
      Fail(*first.error);
    }
    const auto fileSize = static_cast<std::int32_t>(target.pos);
    target.Close();
    c.fileSize.store(fileSize, std::memory_order_relaxed);
    if (totalSize == -1 || totalSize == fileSize) {
      Publish(c, WebDownload::kFinished, std::nullopt);
    } else {
      Publish(c, WebDownload::kFailed, fmt::format("total size error: fileSize:{} totalSize:{}", fileSize, totalSize));
    }
  } catch (const std::exception& e) {
    Publish(c, WebDownload::kFailed, std::string(e.what()));
  }
}

}  // namespace net::webdownload_internal
