// Bundle files of arbitrary bytes: no crash, no leak, only runtime_error for a bad
// file; what a good file yields stays within the unpack bound and survives being
// written back and read again unchanged.
//
// The mutator is structure-aware: an input that opens as a zip archive is taken
// apart, one entry's bytes or name is mutated (or an entry dropped or doubled, or its
// compression switched), and the entries are packed again into a valid archive, so
// the fuzzer spends its time in the index and payload readers rather than in the
// container's checksums. Now and then the raw bytes are mutated instead, for the
// container's own paths.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <zip.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../fuzz_scratch.h"
#include "engine/bundles/bundle_format.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() { return FuzzScratchDir("fuzz_bundle"); }

// Compares by position, so a round trip that reorders assets or scenes counts as a change. The
// size checks come first because the loops index both sides with x's count.
bool Same(const engine::BundleContents& x, const engine::BundleContents& y) {
  if (x.name != y.name || x.assets.size() != y.assets.size() || x.scenes.size() != y.scenes.size()) return false;
  for (std::size_t i = 0; i < x.assets.size(); ++i) {
    const engine::BundleAssetRecord& a = x.assets[i];
    const engine::BundleAssetRecord& b = y.assets[i];
    if (a.name != b.name || a.type != b.type || a.payload != b.payload) return false;
    // Width and height count only for these two types; a difference on another type is let
    // through.
    bool image = a.type == engine::AssetType::Sprite || a.type == engine::AssetType::Texture2D;
    if (image && (a.width != b.width || a.height != b.height)) return false;
  }
  for (std::size_t i = 0; i < x.scenes.size(); ++i)
    if (x.scenes[i].name != y.scenes[i].name || x.scenes[i].payload != y.scenes[i].payload) return false;
  return true;
}

struct Entry {
  std::string name, bytes;
  bool stored = false;
};

// The entries of a zip archive in `bytes`, or false when it does not open as one.
bool ReadEntries(std::string_view bytes, std::size_t maxEntry, std::vector<Entry>& out) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!z) {
    if (src) zip_source_free(src);
    return false;
  }
  bool ok = true;
  for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); ok && i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    ok = zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
         st.size <= maxEntry && st.name;
    zip_file_t* file = ok ? zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0) : nullptr;
    ok = file != nullptr;
    if (!ok) break;
    Entry e{st.name, std::string(static_cast<std::size_t>(st.size), '\0'),
            (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE};
    ok = zip_fread(file, e.bytes.data(), e.bytes.size()) == static_cast<zip_int64_t>(e.bytes.size());
    zip_fclose(file);
    out.push_back(std::move(e));
  }
  zip_discard(z);
  return ok;
}

// A valid zip archive of `entries`, or empty when libzip refuses one.
std::string WriteEntries(const std::vector<Entry>& entries) {
  std::string path = (Scratch() / "mutated.zip").string();
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return {};
  for (const Entry& e : entries) {
    zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
    zip_int64_t at = src ? zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
    if (at < 0) {
      if (src) zip_source_free(src);
      continue;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(at), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Mutates `s` in place with the fuzzer's own mutations, within `maxSize` bytes.
void MutateText(std::string& s, std::size_t maxSize) {
  std::size_t size = s.size();
  s.resize(std::max(maxSize, size + 1));
  s.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(s.data()), size, s.size()));
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  std::vector<Entry> entries;
  if (random() % 8 == 0 || !ReadEntries({reinterpret_cast<const char*>(data), size}, maxSize, entries) ||
      entries.empty())
    return LLVMFuzzerMutate(data, size, maxSize);
  Entry& e = entries[random() % entries.size()];
  switch (random() % 8) {
    case 0: MutateText(e.name, 64); break;
    case 1: entries.push_back(e); break;
    case 2: e.stored = !e.stored; break;
    case 3:
      if (entries.size() > 1) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(&e - entries.data()));
      break;
    default: MutateText(e.bytes, maxSize / 2); break;
  }
  std::string packed = WriteEntries(entries);
  if (packed.empty() || packed.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::copy(packed.begin(), packed.end(), data);
  return packed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  engine::BundleContents contents;
  try {
    // Only this parse may throw. The write and the second parse below sit outside the try, so an
    // exception there goes uncaught and ends the run as a finding.
    contents = engine::ParseBundle(bytes, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::size_t total = 0;
  for (const auto& a : contents.assets) {
    if (a.width < 0 || a.height < 0) std::abort();
    total += a.payload.size();
  }
  // Scenes add to the same sum as assets, so the bound covers the whole bundle and not each part.
  for (const auto& s : contents.scenes) total += s.payload.size();
  if (total > engine::kMaxBundleBytes) std::abort();

  std::string path = (Scratch() / "again.ab").string();
  engine::WriteBundleFile(contents, path);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!Same(contents, engine::ParseBundle(written, path))) std::abort();
  return 0;
}
