// One resumable download on the worker: HEAD for the size, a GET (ranged when an
// existing file is continued) with one retry without a range, decoding and writing.
#include <fcntl.h>

#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/http/transfer_setup.h"
#include "net/http_transfer.h"
#include "net/storage_room.h"
#include "net/web_download.h"
#include "net/web_download_decoder.h"
#include "net/web_download_internal.h"

namespace net::webdownload_internal {
namespace {

// What libcurl reads from the socket at once: a large file in few reads and writes
// (its default of 16 KiB costs several times the system calls).
constexpr long kReceiveBufferBytes = 256 << 10;

namespace fs = std::filesystem;
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();
// How often a download measures its folder's room again.
constexpr std::int64_t kRoomCheckBytes = 1 << 20;

bool IsHttps(const std::string& url) { return url.size() >= 5 && strncasecmp(url.c_str(), "https", 5) == 0; }

// The easy handle of one download, reused for HEAD and GET so the connection is kept.
struct Easy {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  engine::http::HeaderList headers;
  ~Easy() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
  // Sets the handle up afresh for one request with these header lines.
  void Reset(const std::string& url, const std::string& method, std::vector<std::string> lines = {}) {
    curl_easy_reset(easy);
    engine::http::TransferSetup setup{.url = url, .method = method, .http10ForHttps = true};
    setup.receiveBufferSize = kReceiveBufferBytes;
    setup.headers = std::move(lines);
    engine::http::SetUpTransfer(easy, setup, headers);
  }
};

// Runs a transfer, aborted when `stop` is triggered.
engine::Status RunStoppable(HttpTransfer& transfer, const std::stop_token& stop) {
  std::stop_callback abort(stop, [&] { transfer.Abort(); });
  return transfer.Run();
}

// Time limits are libcurl's speed floor, set on the handle.
constexpr HttpTransfer::Limits kLimits{std::chrono::milliseconds(0), std::chrono::milliseconds(0), true};

struct Length {
  std::int64_t size = -1;
  std::string validator;  // a strong ETag, else Last-Modified; "" when neither
};

// GetLength: a HEAD with no extra headers.
Length GetLength(Easy& e, const std::string& url, const std::stop_token& stop) {
  e.Reset(url, "HEAD");
  HttpTransfer transfer(
      e.easy, kLimits,
      [](const ResponseHead& head) {
        return head.status >= 400 ? engine::Status::Failure(head.statusLine) : engine::Status::Ok();
      },
      nullptr, e.multi);
  if (engine::Status status = RunStoppable(transfer, stop); !status.ok()) {
    engine::Fail("get the length of", url, status.message());
  }
  return {transfer.head().contentLength, ValidatorOf(transfer.head())};
}

// The target file and the position written so far. Writes go straight to the file
// (no buffer), so all that arrived is in it before the next read. The file never
// grows past the size the HEAD announced nor past the room its folder has left
// (net/storage_room.h); passing either sets `discard`, as what was written is then
// of no use to a resume.
struct Target {
  Core& c;
  std::string path;
  std::int64_t limit = -1;  // the HEAD's size; -1: none
  int fd = -1;
  bool resumed = false;  // opened to continue an existing file
  bool discard = false;
  std::int64_t pos = 0;
  std::optional<DownloadRoom> room{};

  ~Target() {
    if (fd >= 0) ::close(fd);
  }

  void Open(bool resume) {
    std::error_code ec;
    resumed = resume && fs::exists(path, ec);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resumed ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) engine::Fail("open", path, std::strerror(errno));
    pos = resumed ? static_cast<std::int64_t>(fs::file_size(path)) : 0;
    room.emplace(fs::path(path).parent_path().string());
  }

  // A failure, with `discard` set, when `size` more bytes would not fit.
  engine::Status Fits(std::int64_t size) {
    if (limit >= 0 && pos + size > limit) {
      discard = true;
      return engine::Status::Failure(fmt::format("the body passes the size {} its HEAD announced", limit));
    }
    if (size > room->left()) {
      discard = true;
      return engine::Status::Failure(
          fmt::format("the file needs {} more bytes, its folder has room for {}", size, room->left()));
    }
    return engine::Status::Ok();
  }

  engine::Status Truncate() {
    if (::ftruncate(fd, 0) != 0) return engine::Status::Failed("truncate", path, std::strerror(errno));
    room->Give(pos);
    pos = 0;
    return engine::Status::Ok();
  }

  engine::Status Write(const std::uint8_t* data, std::size_t size) {
    if (pos + static_cast<std::int64_t>(size) > kMaxSize) {
      return engine::Status::Failure(
          fmt::format("the file grows past {} bytes, the largest size a download may have", kMaxSize));
    }
    if (engine::Status status = Fits(static_cast<std::int64_t>(size)); !status.ok()) return status;
    if (!room->Take(static_cast<std::int64_t>(size))) {
      discard = true;
      return engine::Status::Failure(fmt::format("the file needs {} more bytes, its folder has no room left", size));
    }
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return engine::Status::Failed("write", path, std::strerror(n < 0 ? errno : EIO));
      data += n;
      size -= static_cast<std::size_t>(n);
      pos += n;
    }
    c.loadedSize.store(static_cast<std::int32_t>(pos), std::memory_order_relaxed);
    return engine::Status::Ok();
  }

  void Close() {
    const int rc = ::close(std::exchange(fd, -1));
    if (rc != 0) engine::Fail("write", path, std::strerror(errno));
  }

  // Removes the file and its side file.
  void Remove();
};

// What the side file next to a partial file keeps: the validator and the full size
// of the version whose bytes the partial file holds, so that a later resume can tell
// whether the server still has that version.
struct Kept {
  std::string validator;
  std::int64_t size = -1;
};

std::string KeptPath(const std::string& path) { return path + ".resume"; }

std::optional<Kept> ReadKept(const std::string& path) {
  std::ifstream in(KeptPath(path), std::ios::binary);
  Kept kept;
  if (!in || !std::getline(in, kept.validator) || !(in >> kept.size)) return std::nullopt;
  return kept;
}

engine::Status WriteKept(const std::string& path, const Kept& kept) {
  const std::string name = KeptPath(path);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << kept.validator << '\n' << kept.size << '\n';
  out.close();
  if (!out) return engine::Status::Failed("write", name, std::strerror(errno));
  return engine::Status::Ok();
}

void RemoveKept(const std::string& path) {
  std::error_code ec;
  fs::remove(KeptPath(path), ec);
}

void Target::Remove() {
  if (fd >= 0) ::close(std::exchange(fd, -1));
  std::error_code ec;
  fs::remove(path, ec);
  RemoveKept(path);
}

struct Attempt {
  bool responded = false;  // a 2xx head was accepted and the body began
  engine::Status status;
};

// One GET (createHttpWebRequest and writeStream): ranged from `start` when start > 0.
// `ifRange` goes with a range; the body of a fresh start is kept in the side file
// with the validator of an identity response (else `headValidator`) and `totalSize`.
Attempt Fetch(Easy& e, Core& c, Target& target, const std::string& url, std::int64_t start, const std::string& ifRange,
              const std::string& headValidator, std::int64_t totalSize, bool retried, const std::stop_token& stop) {
  std::vector<std::string> lines = {
      fmt::format("Accept: {}", WebDownload::_accept),
      fmt::format("User-Agent: {}", WebDownload::_userAgent),
      fmt::format("Accept-Language: {}", WebDownload::_acceptLanguage),
      // A range counts bytes of the coded body, which cannot be decoded from the middle.
      fmt::format("Accept-Encoding: {}", start > 0 ? std::string_view("identity") : WebDownload::_acceptEncoding),
      fmt::format("Accept-Charset: {}", WebDownload::_acceptCharset),
  };
  if (start > 0) {
    lines.push_back(fmt::format("Range: bytes={}-", start));
    if (!ifRange.empty()) lines.push_back("If-Range: " + ifRange);
  }
  if (IsHttps(url)) lines.emplace_back("Connection: Keep-Alive");
  e.Reset(url, "GET", std::move(lines));

  Attempt attempt;
  std::unique_ptr<BodyDecoder> decoder;
  auto onHead = [&](const ResponseHead& head) {
    if (head.status >= 400) return engine::Status::Failure(head.statusLine);
    if (start > 0 && head.status == 206) {
      if (engine::Status status = CheckPartialResponse(head, start); !status.ok()) return status;
    }
    // The server sends the whole file: start it again.
    if (target.resumed && (head.status == 200 || retried)) {
      if (engine::Status status = target.Truncate(); !status.ok()) return status;
    }
    const BodyDecoder::Kind coding = BodyDecoder::ForContentEncoding(head.Header("Content-Encoding"));
    if (target.pos == 0) {
      // The file holds the identity representation, which the HEAD describes; a
      // coded response's validator (nginx's weak ETag of its gzip) is another one's.
      const std::string validator = coding == BodyDecoder::Kind::Identity ? ValidatorOf(head) : std::string();
      engine::Status status = WriteKept(target.path, {validator.empty() ? headValidator : validator, totalSize});
      if (!status.ok()) return status;
    }
    decoder = std::make_unique<BodyDecoder>(coding);
    c.loadedSize.store(static_cast<std::int32_t>(target.pos), std::memory_order_relaxed);
    attempt.responded = true;
    return engine::Status::Ok();
  };
  auto onBody = [&](const char* data, std::size_t size) {
    bool written = true;
    engine::Status status = decoder->Feed(data, size, [&](const std::uint8_t* block, std::size_t n) {
      engine::Status write = target.Write(block, n);
      written = write.ok();
      return write;
    });
    // Corrupt coded data: what was decoded before the error showed may already be wrong.
    if (!status.ok() && written) target.discard = true;
    return status;
  };
  HttpTransfer transfer(e.easy, kLimits, onHead, onBody, e.multi);
  attempt.status = RunStoppable(transfer, stop);
  if (attempt.status.ok() && decoder) attempt.status = decoder->Finish();
  if (!attempt.status.ok()) attempt.status = engine::Status::Failed("download", url, attempt.status.message());
  return attempt;
}

void Publish(Core& c, int state, engine::Status status) {
  c.status = std::move(status);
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

    engine::http::EnsureCurl();
    Easy e;
    if (e.easy == nullptr || e.multi == nullptr) throw engine::Error("failed to create a curl handle");
    const Length length = GetLength(e, url, stop);
    if (length.size > kMaxSize) {
      engine::Fail("download", url, fmt::format("its size {} does not fit in 32 bits", length.size));
    }
    const auto totalSize = static_cast<std::int32_t>(length.size);
    c.totalSize.store(totalSize, std::memory_order_relaxed);

    Target target{c, path, length.size};
    target.Open(resume);
    if (target.pos > kMaxSize) engine::Fail("continue", path, fmt::format("it is larger than {} bytes", kMaxSize));
    // A partial file of another version than the server's now is started again.
    const std::optional<Kept> kept = target.resumed ? ReadKept(path) : std::nullopt;
    if (kept && (kept->validator != length.validator || kept->size != length.size)) {
      target.Truncate().Raise();
    }
    const std::int64_t start = target.resumed ? target.pos : 0;
    if (start == totalSize) {  // already complete: no GET
      target.Close();
      RemoveKept(path);
      c.fileSize.store(totalSize, std::memory_order_relaxed);
      Publish(c, WebDownload::kFinished, engine::Status::Ok());
      return;
    }

    // What cannot fit is refused before its first byte.
    if (length.size >= 0) {
      if (engine::Status status = target.Fits(length.size - start); !status.ok()) {
        target.Remove();
        engine::Fail("download", url, status.message());
      }
    }
    const std::string ifRange = kept ? kept->validator : length.validator;
    Attempt first = Fetch(e, c, target, url, start, ifRange, length.validator, length.size, false, stop);
    if (!first.status.ok() && !first.responded && !target.discard) {
      if (stop.stop_requested()) first.status.Raise();
      engine::LogInfo("[WebDownload] Error retry error:" + first.status.message());
      first = Fetch(e, c, target, url, 0, {}, length.validator, length.size, true, stop);
    }
    if (!first.status.ok()) {
      if (target.discard) target.Remove();
      first.status.Raise();
    }
    const auto fileSize = static_cast<std::int32_t>(target.pos);
    target.Close();
    c.fileSize.store(fileSize, std::memory_order_relaxed);
    if (totalSize == -1 || totalSize == fileSize) {
      RemoveKept(path);
      Publish(c, WebDownload::kFinished, engine::Status::Ok());
    } else {
      Publish(c, WebDownload::kFailed,
              engine::Status::Failure(fmt::format("total size error: fileSize:{} totalSize:{}", fileSize, totalSize)));
    }
  } catch (const std::exception& e) {
    Publish(c, WebDownload::kFailed, engine::Status::Failure(e.what()));
  }
}

}  // namespace net::webdownload_internal
