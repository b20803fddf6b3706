/*
 * Reads and writes the zip-based bundle format through libzip. Reading opens the archive over the
 * caller's bytes, unpacks the index entry, parses it into records with empty payloads plus
 * parallel lists of entry names, and then fills the payloads from those entries. One byte budget
 * runs through that last step and is charged for the index, records, entry names and payloads. The
 * payload step reaches the archive through two callbacks, so it does not depend on libzip itself.
 * Writing gathers all entries in memory and hands them to libzip, which writes the file on close.
 */
#include "engine/bundles/bundle_format.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "engine/core/json_text.h"
#include "engine/core/status.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// Discarding frees the handle without writing pending changes, so an error thrown while a bundle
// is being written drops the new archive instead of committing half of it.
struct ArchiveDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

struct FileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

Archive OpenFromMemory(std::string_view bytes, const std::string& source) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer; it does not copy it either, so `bytes` must outlive
  // the returned archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) {
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    Fail("read bundle", source, reason);
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!z) {
    // A failed open leaves the source with the caller, so it is freed here; after a successful
    // open the archive owns it. The reason is copied out before zip_error_fini releases the error.
    zip_source_free(src);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    Fail("read bundle", source, "not a bundle archive (" + reason + ")");
  }
  zip_error_fini(&error);
  return Archive(z);
}

// Deflate cannot expand one byte into more than 1032.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Bytes a payload read takes in at a time.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;

// True when the entry's data could hold the size it claims: stored data is its
// own size, deflated data at most kMaxDeflateRatio times it.
bool SizeIsPlausible(const zip_stat_t& st) {
  // Without both the packed size and the method there is nothing to compare, so the entry passes
  // here and the length and CRC checks in ReadEntry decide.
  if (!(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD)) return true;
  if (st.comp_method == ZIP_CM_STORE) return st.size == st.comp_size;
  // The 64 spare bytes give slack for tiny entries: 10 packed bytes may claim up to 10 * 1032 + 64
  // = 10384 bytes.
  if (st.comp_method == ZIP_CM_DEFLATE) return st.size <= st.comp_size * kMaxDeflateRatio + 64;
  return true;
}

// Reads one entry whole, checking its declared size against `limit` before
// anything is allocated, then its CRC. Memory grows with the bytes that arrive,
// never beyond the declared size.
std::string ReadEntry(zip_t* z, const std::string& entry, std::size_t limit, const std::string& source) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, entry.c_str(), 0, &st) != 0) Fail("read bundle", source, "no entry '" + entry + "'");
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > limit) Fail("read bundle", source, "entry '" + entry + "' is too large");
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
    Fail("read bundle", source, "entry '" + entry + "' uses an unsupported compression method");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    Fail("read bundle", source, "entry '" + entry + "' is encrypted");
  if (!SizeIsPlausible(st)) Fail("read bundle", source, "entry '" + entry + "' claims more bytes than its data holds");
  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen(z, entry.c_str(), 0));
  if (!file) Fail("read bundle", source, "cannot open entry '" + entry + "': " + zip_strerror(z));
  const std::size_t size = static_cast<std::size_t>(st.size);
  std::string out;
  // The size has passed the limit and plausibility checks by now, so a forged header cannot ask
  // for more than `limit`. With the room reserved, the resizes below do not reallocate.
  out.reserve(size);
  while (out.size() < size) {
    std::size_t at = out.size();
    // Grows by one chunk, then shrinks to what arrived. An entry of 100000 bytes asks for 65536
    // first and, if all of those come, 34464 next.
    out.resize(at + std::min(kReadChunk, size - at));
    zip_int64_t n = zip_fread(file.get(), out.data() + at, out.size() - at);
    if (n < 0) Fail("read bundle", source, "entry '" + entry + "' is corrupted: " + zip_file_strerror(file.get()));
    out.resize(at + static_cast<std::size_t>(n));
    // Data that ends early leaves the loop here and is reported as truncated by the length check
    // below; without the break the loop would spin forever.
    if (n == 0) break;
  }
  if (out.size() != size)
    Fail(
        "read bundle", source,
        "entry '" + entry + "' is truncated: " + std::to_string(out.size()) + " of " + std::to_string(size) + " bytes");
  // Reading past the end makes libzip check the CRC of what was read.
  char extra;
  if (zip_fread(file.get(), &extra, 1) != 0)
    Fail("read bundle", source, "entry '" + entry + "' is corrupted: " + zip_file_strerror(file.get()));
  return out;
}

const Json& Field(const Json& object, const char* name, const std::string& source) {
  auto it = object.find(name);
  if (it == object.end()) Fail("read bundle", source, std::string("index entry lacks \"") + name + "\"");
  return *it;
}

std::string TextField(const Json& object, const char* name, const std::string& source) {
  const Json& v = Field(object, name, source);
  if (!v.is_string()) Fail("read bundle", source, std::string("index field \"") + name + "\" is not a text");
  return v.get<std::string>();
}

int SizeField(const Json& object, const char* name, const std::string& source) {
  auto it = object.find(name);
  if (it == object.end()) return 0;
  // The integer test comes first because get() throws its own error on a text or list. The upper
  // bound, 1073741824, fits an int, so the narrowing below loses nothing. An absent field has
  // already returned 0.
  if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 1 << 30)
    Fail("read bundle", source, std::string("index field \"") + name + "\" is not a size");
  return it->get<int>();
}

}  // namespace

bool IsStructuredPayload(AssetType type) {
  return type == AssetType::GameObject || type == AssetType::SpriteAtlas || type == AssetType::AssetBundleManifest;
}

BundleIndex ParseBundleIndex(std::string_view text, const std::string& source) {
  if (text.size() > kMaxBundleTextBytes) Fail("read bundle", source, "index is too large");
  Json index;
  try {
    index = ParseJson(text);
  } catch (const std::runtime_error& e) {
    Fail("read bundle", source, std::string("index is not valid JSON: ") + e.what());
  }
  // The contains() tests must precede operator[], which would add a null member to this non-const
  // object when the key is absent.
  if (!index.is_object() || !index.contains("format") || index["format"] != kBundleFormat)
    Fail("read bundle", source, "index is not a conch-bundle index");
  if (!index.contains("version") || !index["version"].is_number_integer() ||
      index["version"].get<std::int64_t>() != kBundleFormatVersion)
    Fail("read bundle", source, "unsupported bundle format version");
  BundleIndex out;
  out.contents.name = TextField(index, "name", source);
  for (const char* list : {"assets", "scenes"}) {
    auto it = index.find(list);
    if (it == index.end()) continue;
    if (!it->is_array()) Fail("read bundle", source, std::string("index field \"") + list + "\" is not a list");
    for (const Json& item : *it) {
      if (!item.is_object()) Fail("read bundle", source, std::string("an entry of \"") + list + "\" is not an object");
      // A scene takes just a name and an entry. Records and entry names are pushed in pairs,
      // because ReadBundlePayloads matches them by position.
      if (std::string_view(list) == "scenes") {
        out.contents.scenes.push_back({TextField(item, "name", source), {}});
        out.sceneEntries.push_back(TextField(item, "entry", source));
        continue;
      }
      BundleAssetRecord record;
      record.name = TextField(item, "name", source);
      std::string typeName = TextField(item, "type", source);
      auto type = ParseAssetType(typeName);
      // Object is a known type name but has no payload form, and MakeBundleAsset returns null for
      // it, so it is refused along with unknown names.
      if (!type || *type == AssetType::Object)
        Fail("read bundle", source, "asset '" + record.name + "' has unknown type '" + typeName + "'");
      record.type = *type;
      record.width = SizeField(item, "width", source);
      record.height = SizeField(item, "height", source);
      out.assetEntries.push_back(TextField(item, "entry", source));
      out.contents.assets.push_back(std::move(record));
    }
  }
  return out;
}

BundleContents ReadBundlePayloads(BundleIndex index, std::size_t indexBytes, const BundleEntrySize& declared,
                                  const BundlePayloadReader& read, const std::string& source) {
  std::size_t budget = kMaxBundleBytes;
  auto tooLarge = [&] {
    Fail("read bundle", source, "unpacks to more than " + std::to_string(kMaxBundleBytes) + " bytes");
  };
  auto charge = [&](std::size_t bytes) {
    // Compared before subtracting, since an unsigned budget would wrap round to a huge value
    // instead of going negative.
    if (bytes > budget) tooLarge();
    budget -= bytes;
  };
  charge(indexBytes);
  BundleContents& out = index.contents;
  // Records are charged as well as text, because an index of many short entries can take more
  // memory as structs than as JSON.
  for (const BundleAssetRecord& r : out.assets) charge(sizeof r + r.name.size());
  for (const BundleSceneRecord& r : out.scenes) charge(sizeof r + r.name.size());
  {  // every entry's declared size, before any is unpacked
    std::set<std::string> counted;
    // A copy of the budget: this pass just forecasts the total, and `take` charges the real budget
    // with the bytes that arrive.
    std::uint64_t left = budget;
    for (const auto* entries : {&index.assetEntries, &index.sceneEntries})
      for (const std::string& entry : *entries) {
        // A repeated entry is counted once here, so that it is reported as named twice by `take`
        // rather than as an oversized bundle.
        if (!counted.insert(entry).second) continue;
        std::uint64_t size = declared(entry);
        // Written as a subtraction so that a huge declared size cannot overflow a sum. With 100
        // left, a size of 90 and a 3-character name pass, as 3 <= 10, and leave 7.
        if (size > left || entry.size() > left - size) tooLarge();
        left -= size + entry.size();
      }
  }
  std::set<std::string> named;
  auto take = [&](const std::string& entry, bool structured) {
    charge(entry.size());
    if (!named.insert(entry).second) Fail("read bundle", source, "index names entry '" + entry + "' twice");
    // Structured payloads stop at 4194304 bytes or at the remaining budget, whichever is smaller;
    // the others are bounded by the budget alone.
    std::string payload = read(entry, structured ? std::min(kMaxBundleTextBytes, budget) : budget);
    charge(payload.size());
    return payload;
  };
  for (std::size_t i = 0; i < out.assets.size(); ++i)
    out.assets[i].payload = take(index.assetEntries[i], IsStructuredPayload(out.assets[i].type));
  for (std::size_t i = 0; i < out.scenes.size(); ++i) out.scenes[i].payload = take(index.sceneEntries[i], true);
  // `out` refers to a member of the parameter, so without the move the return would copy every
  // payload.
  return std::move(out);
}

BundleContents ParseBundle(std::string_view bytes, const std::string& source) {
  Archive z = OpenFromMemory(bytes, source);
  std::string indexText = ReadEntry(z.get(), std::string(kBundleIndexEntry), kMaxBundleTextBytes, source);
  BundleIndex index = ParseBundleIndex(indexText, source);
  // The length is noted before the text is released, because the budget still counts the index
  // after its memory is gone.
  std::size_t indexBytes = indexText.size();
  std::string().swap(indexText);
  auto declared = [&](const std::string& entry) -> std::uint64_t {
    zip_stat_t st;
    zip_stat_init(&st);
    return zip_stat(z.get(), entry.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  };
  auto read = [&](const std::string& entry, std::size_t limit) { return ReadEntry(z.get(), entry, limit, source); };
  return ReadBundlePayloads(std::move(index), indexBytes, declared, read, source);
}

void WriteBundleFile(const BundleContents& contents, const std::string& path) {
  int code = 0;
  zip_t* raw = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!raw) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    Fail("write bundle", path, reason);
  }
  Archive z(raw);
  // Every entry, by name: added in that order with one fixed time, so that the same
  // contents always make the same bytes (an unchanged bundle keeps its MD5).
  std::map<std::string, std::string> entries;
  Json index = {{"format", kBundleFormat}, {"version", kBundleFormatVersion}, {"name", contents.name}};
  Json assets = Json::array();
  for (std::size_t i = 0; i < contents.assets.size(); ++i) {
    const BundleAssetRecord& a = contents.assets[i];
    // Entries are numbered by position, so two assets may share a name. The map sorts them as
    // text, "a/10" before "a/2", which is harmless since the index refers to entries by name.
    std::string entry = "a/" + std::to_string(i);
    Json item = {{"name", a.name}, {"type", AssetTypeName(a.type)}, {"entry", entry}};
    if (a.type == AssetType::Sprite || a.type == AssetType::Texture2D) {
      item["width"] = a.width;
      item["height"] = a.height;
    }
    assets.push_back(std::move(item));
    entries[entry] = a.payload;
  }
  Json scenes = Json::array();
  for (std::size_t i = 0; i < contents.scenes.size(); ++i) {
    std::string entry = "s/" + std::to_string(i);
    scenes.push_back({{"name", contents.scenes[i].name}, {"entry", entry}});
    entries[entry] = contents.scenes[i].payload;
  }
  index["assets"] = std::move(assets);
  index["scenes"] = std::move(scenes);
  entries[std::string(kBundleIndexEntry)] = index.dump(1);
  constexpr zip_uint16_t kDosTime = 0, kDosDate = (1 << 5) | 1;  // 1980-01-01 00:00, the format's first day
  for (const auto& [entry, bytes] : entries) {                   // the map keeps the bytes until zip_close copies them
    zip_source_t* src = zip_source_buffer(z.get(), bytes.data(), bytes.size(), 0);
    // Once added, the source belongs to the archive, so it is freed below just when the add
    // failed.
    zip_int64_t at = src ? zip_file_add(z.get(), entry.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (at < 0) {
      if (src) zip_source_free(src);
      Fail("write bundle", path, zip_strerror(z.get()));
    }
    if (zip_file_set_dostime(z.get(), static_cast<zip_uint64_t>(at), kDosTime, kDosDate, 0) != 0)
      Fail("write bundle", path, zip_strerror(z.get()));
  }
  // Success frees the handle, so it must be released from the smart pointer afterwards to avoid a
  // second free. On failure the handle stays valid, its message can be read, and the deleter
  // discards it.
  if (zip_close(z.get()) != 0) Fail("write bundle", path, zip_strerror(z.get()));
  (void)z.release();
}

}  // namespace engine
