/*
 * Opens zip archives through libzip and writes single entries below a canonical root. An
 * extraction resolves the name, opens the entry, checks a link's target, creates the folder, and
 * only then opens the output file and copies blocks through the extractor's one buffer. Each stage
 * throws through engine::Fail, so a refused entry stops before the later stages touch the disk.
 * The shared buffer means one extractor can run only one extraction at a time.
 */
#include "util/zip_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/status.h"
#include "util/file_io.h"
#include "util/zip_entry_path.h"

namespace fs = std::filesystem;

namespace util {
namespace {

constexpr std::string_view kOpen = "open zip archive";
constexpr std::string_view kExtract = "extract";
// Size of the extractor's buffer as well as of one read, so it must stay above kMaxLinkTarget + 1,
// the size of the read for a link's target.
constexpr std::size_t kBlock = 1 << 16;
constexpr std::size_t kMaxLinkTarget = 4096;

// The text belongs to the error object, so it is copied before zip_error_fini releases it.
std::string TakeErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// Compares whole path components, not characters: "/out2" is not below "/out", though its text
// starts the same. The root itself counts as below.
bool Below(const fs::path& root, const fs::path& path) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

ZipFile OpenEntry(const ZipArchive& archive, std::int64_t index, const std::string& name) {
  // libzip 1.7 leaks when asked to open an entry whose methods it lacks; refuse first.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
    engine::Fail(kExtract, name, zip_strerror(archive.get()));
  // A field of the stat record has meaning only when its bit in `valid` is set, hence the test
  // before each method.
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
      !zip_encryption_method_supported(st.encryption_method, 0))
    engine::Fail(kExtract, name, "Encryption method not supported");
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
    engine::Fail(kExtract, name, "Compression method not supported");
  zip_file_t* file = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0);
  if (!file) engine::Fail(kExtract, name, zip_strerror(archive.get()));
  return ZipFile(file);
}

// Reads up to `size` bytes of the entry; throws on a read, decryption or CRC error.
std::size_t ReadEntry(zip_file_t* file, char* data, std::size_t size, const std::string& name) {
  // A result of 0 means the end of the entry, which is what ends the copy loop in Extract.
  zip_int64_t n = zip_fread(file, data, size);
  if (n < 0) engine::Fail(kExtract, name, zip_file_strerror(file));
  return static_cast<std::size_t>(n);
}

bool IsSymbolicLink(const ZipArchive& archive, std::int64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(index), 0, &system, &attributes) != 0)
    return false;
  // For entries made on Unix, the upper 16 bits of the attributes hold the file mode. Those bits
  // mean nothing of the kind for other systems, so such entries count as plain files.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

void ZipArchive::Discard::operator()(zip* archive) const { zip_discard(archive); }

ZipArchive ZipArchive::Adopt(zip* archive, const std::string& password, const std::string& thing) {
  // Ownership is taken before the password is set, so that a throw below still discards the
  // archive.
  ZipArchive result(archive);
  if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0)
    engine::Fail(kOpen, thing, zip_strerror(archive));
  return result;
}

ZipArchive ZipArchive::OpenFile(const std::string& path, const std::string& password) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    engine::Fail(kOpen, path, TakeErrorText(&error));
  }
  return Adopt(archive, password, path);
}

ZipArchive ZipArchive::OpenBytes(std::span<const std::uint8_t> bytes, const std::string& password) {
  static const std::string kThing = "byte array";
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the bytes; they stay the caller's and are read for as long as
  // the archive is open.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) engine::Fail(kOpen, kThing, TakeErrorText(&error));
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // The archive takes over the source only when opening succeeds, so on failure it has to be
    // freed here.
    zip_source_free(source);
    engine::Fail(kOpen, kThing, TakeErrorText(&error));
  }
  zip_error_fini(&error);
  return Adopt(archive, password, kThing);
}

std::int64_t ZipArchive::EntryCount() const { return zip_get_num_entries(archive_.get(), 0); }

std::string ZipArchive::EntryName(std::int64_t index) const {
  const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
  if (!name) engine::Fail("read the entry names of", "zip archive", zip_strerror(archive_.get()));
  return name;
}

ZipExtractor::ZipExtractor(const std::string& saveDir) : buffer_(new char[kBlock]) {
  std::error_code ec;
  fs::create_directories(saveDir, ec);
  // fs::canonical needs an existing path, so it runs after the creation. MakeFolder compares
  // resolved paths with this root, which therefore must hold no links itself.
  if (!ec) root_ = fs::canonical(saveDir, ec);
  if (ec) engine::Fail("create directory", saveDir, ec.message());
}

fs::path ZipExtractor::MakeFolder(const std::string& relative, const std::string& name) {
  fs::path folder = relative.empty() ? root_ : root_ / relative;
  std::error_code ec;
  // Existing links along the way are resolved; the rest is created below.
  fs::path resolved = fs::weakly_canonical(folder, ec);
  if (ec) engine::Fail(kExtract, name, ec.message());
  // This must come before the folders are created. With a link "a" in the root that leads to
  // "/other", the relative path "a/b" resolves to "/other/b" and is refused before anything is
  // made there.
  if (!Below(root_, resolved))
    engine::Fail(kExtract, name, "a symbolic link leads its path outside the target directory");
  fs::create_directories(resolved, ec);
  if (ec) engine::Fail(kExtract, name, ec.message());
  return resolved;
}

ZipExtractor::Outcome ZipExtractor::Extract(const ZipArchive& archive, std::int64_t index, const std::string& name,
                                            bool createDirectories) {
  EntryPath path = ResolveEntryName(name);
  if (path.directory) {
    if (createDirectories) MakeFolder(path.relative, name);
    return Outcome::Directory;
  }

  // Opened before any folder is created, so an entry with an unsupported method leaves nothing on
  // disk.
  ZipFile entry = OpenEntry(archive, index, name);
  std::size_t held = 0;  // bytes already read into the buffer
  if (IsSymbolicLink(archive, index)) {
    // A link is written as a plain file holding its target, and only if that
    // target stays inside.
    held = ReadEntry(entry.get(), buffer_.get(), kMaxLinkTarget + 1, name);
    // The read asks for one byte more than the limit, so 4097 held bytes show that the target is
    // too long.
    if (held > kMaxLinkTarget || !LinkStaysInside(path.relative, std::string_view(buffer_.get(), held)))
      engine::Fail(kExtract, name, "the symbolic link points outside the target directory");
  }

  // "a/b/c.txt" splits into the folder "a/b" and the file name "c.txt"; without a slash the folder
  // is the root.
  std::size_t slash = path.relative.rfind('/');
  fs::path folder = MakeFolder(slash == std::string::npos ? "" : path.relative.substr(0, slash), name);
  std::string target =
      (folder / (slash == std::string::npos ? path.relative : path.relative.substr(slash + 1))).string();

  struct stat existing {};
  // lstat looks at a link itself instead of following it, so unlink removes the link and leaves
  // the file it points to untouched.
  if (::lstat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) engine::Fail(kExtract, name, "a directory stands in its place");
    if (S_ISLNK(existing.st_mode) && ::unlink(target.c_str()) != 0)
      engine::Fail(kExtract, name, engine::ErrnoText(errno));
  }
  // O_NOFOLLOW makes the open fail if a link has appeared at this path since the check above. An
  // existing regular file is truncated and overwritten.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) engine::Fail(kExtract, name, engine::ErrnoText(errno));
  FileDescriptor out(fd);
  try {
    for (;;) {
      // For a link, the first pass writes the target text already read for the check; for other
      // files nothing is held yet and the first pass starts with a read.
      if (held > 0) WriteAll(out.get(), buffer_.get(), held, kExtract, name);
      held = ReadEntry(entry.get(), buffer_.get(), kBlock, name);
      if (held == 0) break;
    }
    // Some write errors are reported only on closing, so a failed close counts as a failed
    // extraction and also leads to the removal below.
    if (!out.Close()) engine::Fail(kExtract, name, engine::ErrnoText(errno));
  } catch (...) {
    out.Close();
    ::unlink(target.c_str());
    throw;
  }
  return Outcome::File;
}

}  // namespace util
