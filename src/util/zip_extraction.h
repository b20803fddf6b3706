// Zip extraction through libzip: an open archive (over a file or over bytes,
// with an optional password) and an extractor that writes one entry at a time
// below a target directory. The unzip tasks and SaveZip are loops over these.
//
// Nothing is written outside the target: entry names are resolved by
// ResolveEntryName, a symbolic-link entry that points out is refused (one that
// stays inside is written as a plain file holding its target text), and folders
// reached through existing links must still lie below the target. A file whose
// extraction fails is removed; files extracted before it stay.
//
// Thread safety: distinct objects may be used from distinct threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "engine/core/status.h"

struct zip;

namespace util {

class ZipArchive {
 public:
  // Opens the archive file at `path`. Throws engine::Error "failed to open zip
  // archive '<path>': <reason>" if it is missing or no readable zip archive.
  static ZipArchive OpenFile(const std::string& path, const std::string& password);
  // Opens an archive over `bytes`, which must outlive the archive. No bytes give
  // an empty archive.
  static ZipArchive OpenBytes(std::span<const std::uint8_t> bytes, const std::string& password);

  // Number of entries in the central directory.
  std::int64_t EntryCount() const;
  // The entry's name as UTF-8 (guessing CP437 for names not marked UTF-8).
  std::string EntryName(std::int64_t index) const;

  zip* get() const { return archive_.get(); }

 private:
  struct Discard {
    void operator()(zip* archive) const;
  };
  explicit ZipArchive(zip* archive) : archive_(archive) {}
  // Takes ownership of `archive` and sets `password` as its default password.
  static ZipArchive Adopt(zip* archive, const std::string& password, const std::string& thing);
  std::unique_ptr<zip, Discard> archive_;
};

class ZipExtractor {
 public:
  enum class Outcome { Directory, File };

  // Creates `saveDir` with its parents if it is missing. Throws engine::Error if it
  // cannot be created.
  explicit ZipExtractor(const std::string& saveDir);

  // Extracts entry `index` named `name` (not empty). A directory entry is created
  // when `createDirectories` is set, otherwise left alone. Throws engine::Error
  // "failed to extract '<name>': <reason>" on any failure, having removed the file
  // it was writing.
  Outcome Extract(const ZipArchive& archive, std::int64_t index, const std::string& name, bool createDirectories);

 private:
  // Creates the folder `relative` below the root, refusing one that an existing
  // link places outside it.
  std::filesystem::path MakeFolder(const std::string& relative, const std::string& name);

  std::filesystem::path root_;  // canonical path of the target
  std::unique_ptr<char[]> buffer_;
};

}  // namespace util
