/*
 * Serves one entry of a zip archive as a body stream. OpenJarStream splits the address, opens the
 * archive and then the entry, and gives both handles to a JarStream, which closes them when it is
 * destroyed. Until that hand-over, each failing step has to discard the archive itself before it
 * reports the error.
 */
#include "engine/http/web_request_jar.h"
#include "engine/core/status.h"

#include <strings.h>
#include <stdexcept>

#include <fmt/format.h>
#include <zip.h>

namespace engine {
namespace {

constexpr std::string_view kPrefix = "jar:file://";

class JarStream final : public SchemeStream {
 public:
  JarStream(std::string url, zip_t* archive, zip_file_t* file, std::int64_t size)
      : url_(std::move(url)), archive_(archive), file_(file), size_(size) {}
  ~JarStream() override {
    // The entry is closed while its archive still exists. zip_discard then drops the archive
    // without writing anything back.
    zip_fclose(file_);
    zip_discard(archive_);
  }

  std::int64_t size() const override { return size_; }

  std::size_t Read(std::uint8_t* out, std::size_t capacity) override {
    const zip_int64_t n = zip_fread(file_, out, capacity);
    if (n < 0) {
      throw engine::Error(fmt::format("failed to read '{}': {}", url_, zip_error_strerror(zip_file_get_error(file_))));
    }
    // The archive's reader does not hold every entry to its announced size.
    read_ += n;
    // With an announced size of 100, an end after 60 bytes throws, and so does a read that brings
    // the total to 101. A read of capacity 0 also returns 0 but is not the end, hence the capacity
    // test. A size of -1 turns the check off.
    if (size_ >= 0 && (read_ > size_ || (n == 0 && capacity > 0 && read_ != size_)))
      throw engine::Error(
          fmt::format("failed to read '{}': the entry ends after {} of its {} bytes", url_, read_, size_));
    return static_cast<std::size_t>(n);
  }

 private:
  std::string url_;
  zip_t* archive_;
  zip_file_t* file_;
  std::int64_t size_;
  std::int64_t read_ = 0;
};

}  // namespace

std::unique_ptr<SchemeStream> OpenJarStream(const std::string& url) {
  if (url.size() < kPrefix.size() || strncasecmp(url.c_str(), kPrefix.data(), kPrefix.size()) != 0) {
    Fail("open", url, "not a jar:file:// address");
  }
  const std::size_t bang = url.find("!/", kPrefix.size());
  if (bang == std::string::npos) Fail("open", url, "no '!/' between the archive and the entry");
  const std::string path = url.substr(kPrefix.size(), bang - kPrefix.size());
  const std::string entry = url.substr(bang + 2);
  if (path.empty() || entry.empty()) Fail("open", url, "empty archive path or entry name");

  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text is copied into reason first, because zip_error_fini frees what zip_error_strerror
    // returned.
    std::string reason = fmt::format("cannot open archive '{}': {}", path, zip_error_strerror(&error));
    zip_error_fini(&error);
    Fail("open", url, reason);
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive, entry.c_str(), 0, &st) != 0) {
    zip_discard(archive);
    Fail("open", url, fmt::format("no entry '{}' in '{}'", entry, path));
  }
  zip_file_t* file = zip_fopen(archive, entry.c_str(), 0);
  if (file == nullptr) {
    // Copied before the discard, since the message belongs to the archive.
    std::string reason = zip_error_strerror(zip_get_error(archive));
    zip_discard(archive);
    Fail("open", url, fmt::format("cannot read entry '{}': {}", entry, reason));
  }
  const std::int64_t size = (st.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(st.size) : -1;
  return std::make_unique<JarStream>(url, archive, file, size);
}

}  // namespace engine
