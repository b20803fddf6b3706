/*
 * Reads, copies, writes and clears the installer's files in the data directory and the package. On
 * Android, package files are reached through web requests, elsewhere through plain file calls;
 * either way the result arrives by callback. Read failures give an empty optional and copy
 * failures are logged, while deletions, atomic writes and flushes throw.
 */
#include "installer/storage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "boot/app_const.h"
#include "boot/game_manager.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/http/web_request.h"
#include "engine/platform/device.h"
#include "net/http_downloader.h"
#include "net/kept_partial.h"
#include "util/file_utils.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

bool OnAndroid() { return engine::Device().platform == engine::PlatformKind::Android; }

// Anything but a regular file, such as a folder, counts as absent, while an empty file gives an
// empty string.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Files directly inside the data directory, sorted.
std::vector<std::string> TopLevelFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  // The error code keeps a missing data directory from throwing here: the iterator is then at its
  // end and the list stays empty.
  for (const auto& entry : fs::directory_iterator(boot::GameManager::externalStorage, ec)) {
    std::error_code fe;
    if (!entry.is_directory(fe)) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Delete(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) engine::Fail("delete", path, ec.message());
}

}  // namespace

std::optional<std::string> ReadFileExternalStorage(const std::string& fileName) {
  return ReadWhole(boot::GameManager::externalStorage + "/" + fileName);
}

// The name and callback are taken by value because the coroutine may outlive the caller's
// arguments.
engine::Task ReadFileInternalStorage(std::string fileName, TextCallback callback) {
  std::string path = boot::AppConst::InternalStorage() + "/" + fileName;
  if (OnAndroid()) {
    std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(path);
    request->Send();
    co_await engine::Until{[&] { return request->isDone(); }};
    if (request->isHttpError() || request->isNetworkError())
      callback(std::nullopt);
    else
      callback(request->text());
    co_return;
  }
  callback(ReadWhole(path));
}

engine::Task ReadFile(std::string fileName, TextCallback callback) {
  std::error_code ec;
  // Existence alone decides: a data directory file that exists but cannot be read gives the
  // callback nothing, with no fall back to the package's copy.
  if (fs::exists(boot::GameManager::externalStorage + "/" + fileName, ec)) {
    callback(ReadFileExternalStorage(fileName));
    co_return;
  }
  co_await ReadFileInternalStorage(fileName, std::move(callback)).Named("ReadFileInternalStorage");
}

engine::Task ReadFileWebserver(std::string url, TextCallback callback) {
  std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(url);
  request->Send();
  co_await engine::Until{[&] { return request->isDone(); }};
  if (request->isHttpError() || request->isNetworkError()) {
    engine::LogError("ReadFileWebserver Error=" + request->error());
    callback(std::nullopt);
  } else {
    callback(request->text());
  }
}

// Failures are logged and the task ends normally, so a caller that depends on the copy has to
// check the destination itself.
engine::Task CopyFile(std::string sourceFileName, std::string destFileName) {
  engine::LogInfo(fmt::format("CopyFile {} -> {}", sourceFileName, destFileName));
  std::error_code ec;
  fs::path parent = fs::path(destFileName).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (OnAndroid()) {
    std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(sourceFileName);
    request->Send();
    co_await engine::Until{[&] { return request->isDone(); }};
    if (request->isHttpError() || request->isNetworkError()) {
      engine::LogError("CopyFile Error=" + request->error());
      co_return;
    }
    try {
      util::FileUtils::create(destFileName, request->text().value_or(""));
    } catch (const std::exception& e) {
      engine::LogError(std::string("CopyFile Error=") + e.what());
    }
    co_return;
  }
  if (!fs::is_regular_file(sourceFileName, ec)) {
    engine::LogError("CopyFile Error");
    co_return;
  }
  fs::copy_file(sourceFileName, destFileName, fs::copy_options::overwrite_existing, ec);
  if (ec) engine::LogError("CopyFile Error=" + ec.message());
}

void ClearExternalStorage() {
  std::vector<std::string> files = TopLevelFiles();
  std::string version = boot::GameManager::externalStorage + "/version.txt";
  auto it = std::find(files.begin(), files.end(), version);
  // Moves version.txt to the end, keeping the order of the rest: a, version.txt, z becomes a, z,
  // version.txt. Delete throws on failure, so a clear that stops midway leaves version.txt
  // standing until the other files are gone.
  if (it != files.end()) std::rotate(it, it + 1, files.end());
  for (std::size_t i = 0; i < files.size(); ++i) {
    engine::LogInfo(fmt::format("[{}/{}] InstallerClear aFile={}", i + 1, files.size(), files[i]));
    Delete(files[i]);
  }
}

void ClearDownloadingFile(bool keepResumable) {
  std::string_view ext = net::HttpDownloader::downloadingFileExt;
  for (const std::string& path : TopLevelFiles()) {
    std::string name = fs::path(path).filename().string();
    // The length is compared first because the subtraction is unsigned and would wrap for a name
    // shorter than the extension.
    if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
    // A partial file is spared only if its kept record can be read; without one it is deleted like
    // the others.
    if (keepResumable && net::ReadKeptPartial(path)) {
      engine::LogInfo("ClearDownloadingFile kept filePath=" + path);
      continue;
    }
    engine::LogInfo("ClearDownloadingFile filePath=" + path);
    Delete(path);
  }
}

void WriteTextAtomically(const std::string& path, const std::string& text) {
  // The temporary file lies beside its target, so the rename stays on one file system. Its
  // extension is the one ClearDownloadingFile looks for, so a leftover in the data directory's top
  // level is removed there.
  std::string temp = path + std::string(net::HttpDownloader::downloadingFileExt);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) engine::Fail("write", path, engine::ErrnoText(errno));
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    // A signal that interrupts the call before any byte is written is no failure; the same bytes
    // are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved at once, since close and unlink may overwrite errno before the message is made.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      engine::Fail("write", path, engine::ErrnoText(err));
    }
    // A write may take fewer bytes than asked: if 4 of 10 are written, the loop goes on at the
    // fifth with 6 left.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The bytes are flushed before the rename; otherwise a power loss could leave the final name on
  // an incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    engine::Fail("write", path, engine::ErrnoText(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    engine::Fail("write", path, engine::ErrnoText(err));
  }
  // Flushing the folder makes the rename itself durable. This is best effort: the new text is
  // already in place, so a folder that cannot be opened is no failure.
  int dir = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void FlushFileSystem(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) engine::Fail("flush", dir, engine::ErrnoText(errno));
  // Flushes the whole file system that holds the folder, so renames and deletions made in other
  // folders on it are covered by one call.
  if (::syncfs(fd) != 0) {
    int err = errno;
    ::close(fd);
    engine::Fail("flush", dir, engine::ErrnoText(err));
  }
  ::close(fd);
}

}  // namespace installer
