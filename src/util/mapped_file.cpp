/*
 * Maps a file on construction and unmaps it on destruction; the mapping stays valid after its
 * descriptor is closed.
 */
#include "util/mapped_file.h"

#include <cerrno>

#include <sys/mman.h>
#include <sys/stat.h>

#include "engine/core/status.h"
#include "util/file_io.h"

namespace util {

MappedFile::MappedFile(const std::string& path) {
  FileDescriptor fd = OpenForReading(path, "map");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) engine::Fail("map", path, engine::ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) engine::Fail("map", path, "not a regular file");
  size_ = static_cast<std::size_t>(st.st_size);
  // mmap rejects a zero length, so an empty file keeps data_ null, which the other members test.
  if (size_ == 0) return;
  void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (p == MAP_FAILED) engine::Fail("map", path, engine::ErrnoText(errno));
  data_ = static_cast<const char*>(p);
}

void MappedFile::Release() const {
  // The pages are never written, so dropping them loses nothing.
  if (data_) ::madvise(const_cast<char*>(data_), size_, MADV_DONTNEED);
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace util
