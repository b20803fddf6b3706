/*
 * Converts between BundleContents and a zip archive through libzip. Reading opens the archive over
 * the caller's bytes, unpacks the JSON index, then follows the listed entries to their payloads
 * while one shared budget limits the total unpacked. Writing queues payloads under generated entry
 * names, adds the index last, and produces the file when the archive is closed. ReadFail and
 * WriteFail turn detected failures into exceptions that name the source or path, and the archive
 * handle cleans up as they pass.
 */
#include "engine/assets/bundle_format.h"

#include <zip.h>

#include <map>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

using Json = nlohmann::json;

// Discarding drops pending changes without writing them, which suits both a read-only archive and
// a write that failed midway.
struct ArchiveDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

struct FileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

[[noreturn]] void ReadFail(const std::string& source, const std::string& reason) {
  throw std::runtime_error("failed to read bundle '" + source + "': " + reason);
}

[[noreturn]] void WriteFail(const std::string& path, const std::string& reason) {
  throw std::runtime_error("failed to write bundle '" + path + "': " + reason);
}

Archive OpenFromMemory(std::string_view bytes, const std::string& source) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership of the buffer with the caller, and nothing is copied, so `bytes` has to
  // outlive the returned archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) {
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    ReadFail(source, reason);
  }
  // ZIP_CHECKCONS adds consistency checks on the archive's structure. On success the archive owns
  // `src`; on failure it still belongs to this function, hence the zip_source_free below.
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!z) {
    zip_source_free(src);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    ReadFail(source, "not a bundle archive (" + reason + ")");
  }
  zip_error_fini(&error);
  return Archive(z);
}

// Reads one entry whole, checking its size bound and CRC.
std::string ReadEntry(zip_t* z, const std::string& entry, std::size_t budget, const std::string& source) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, entry.c_str(), 0, &st) != 0) ReadFail(source, "no entry '" + entry + "'");
  // The size is held against the budget before the string is allocated, so an entry claiming more
  // than is left costs no memory. An entry of unknown size is refused too.
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > budget) ReadFail(source, "entry '" + entry + "' is too large");
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
    ReadFail(source, "entry '" + entry + "' uses an unsupported compression method");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    ReadFail(source, "entry '" + entry + "' is encrypted");
  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen(z, entry.c_str(), 0));
  if (!file) ReadFail(source, "cannot open entry '" + entry + "': " + zip_strerror(z));
  std::string out(static_cast<std::size_t>(st.size), '\0');
  std::size_t got = 0;
  // zip_fread may deliver fewer bytes than asked, so the loop runs until the string is full. A 0
  // means the data ended early, which the check below turns into a failure.
  while (got < out.size()) {
    zip_int64_t n = zip_fread(file.get(), out.data() + got, out.size() - got);
    if (n < 0) ReadFail(source, "entry '" + entry + "' is corrupted: " + zip_file_strerror(file.get()));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Reading past the end makes libzip check the CRC of what was read.
  char extra;
  // At a proper end this read returns 0; 1 means the entry holds more than its stated size, and a
  // negative value an error such as a CRC mismatch. An empty entry skips the loop but still gets
  // this check.
  if (got != out.size() || zip_fread(file.get(), &extra, 1) != 0)
    ReadFail(source, "entry '" + entry + "' is truncated or corrupted: " + zip_file_strerror(file.get()));
  return out;
}

// The reference points into `object` and is valid only as long as that lives.
const Json& Field(const Json& object, const char* name, const std::string& source) {
  auto it = object.find(name);
  if (it == object.end()) ReadFail(source, std::string("index entry lacks \"") + name + "\"");
  return *it;
}

std::string TextField(const Json& object, const char* name, const std::string& source) {
  const Json& v = Field(object, name, source);
  if (!v.is_string()) ReadFail(source, std::string("index field \"") + name + "\" is not a text");
  return v.get<std::string>();
}

// An absent field counts as 0. The integer test comes first because get would throw on a text, and
// the cap of 1 << 30 keeps the result within int.
int SizeField(const Json& object, const char* name, const std::string& source) {
  auto it = object.find(name);
  if (it == object.end()) return 0;
  if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 1 << 30)
    ReadFail(source, std::string("index field \"") + name + "\" is not a size");
  return it->get<int>();
}

}  // namespace

BundleContents ParseBundle(std::string_view bytes, const std::string& source) {
  Archive z = OpenFromMemory(bytes, source);
  // What the payloads may still take. The index is bounded by it but not charged to it.
  std::size_t budget = kMaxBundleBytes;
  std::string indexText = ReadEntry(z.get(), std::string(kBundleIndexEntry), budget, source);
  Json index;
  try {
    index = Json::parse(indexText);
  } catch (const Json::exception& e) {
    ReadFail(source, std::string("index is not valid JSON: ") + e.what());
  }
  if (!index.is_object() || !index.contains("format") || index["format"] != kBundleFormat)
    ReadFail(source, "index is not a conch-bundle index");
  if (!index.contains("version") || !index["version"].is_number_integer() ||
      index["version"].get<std::int64_t>() != kBundleFormatVersion)
    ReadFail(source, "unsupported bundle format version");
  BundleContents out;
  out.name = TextField(index, "name", source);
  // Each payload lowers the limit for the next: after 300 MiB of payloads, 724 of the 1024 MiB are
  // left. An entry named by two items is unpacked and charged twice.
  auto take = [&](const std::string& entry) {
    std::string payload = ReadEntry(z.get(), entry, budget, source);
    budget -= payload.size();
    return payload;
  };
  for (const char* list : {"assets", "scenes"}) {
    auto it = index.find(list);
    // A missing list counts as an empty one.
    if (it == index.end()) continue;
    if (!it->is_array()) ReadFail(source, std::string("index field \"") + list + "\" is not a list");
    for (const Json& item : *it) {
      if (!item.is_object()) ReadFail(source, std::string("an entry of \"") + list + "\" is not an object");
      // The string_view makes this compare characters, not pointers.
      if (std::string_view(list) == "scenes") {
        out.scenes.push_back({TextField(item, "name", source), take(TextField(item, "entry", source))});
        continue;
      }
      BundleAssetRecord record;
      record.name = TextField(item, "name", source);
      std::string typeName = TextField(item, "type", source);
      auto type = ParseAssetType(typeName);
      // Object is refused as a stored type because MakeBundleAsset makes nothing from it. The
      // check comes before the payload is unpacked.
      if (!type || *type == AssetType::Object) ReadFail(source, "asset '" + record.name + "' has unknown type '" + typeName + "'");
      record.type = *type;
      record.width = SizeField(item, "width", source);
      record.height = SizeField(item, "height", source);
      record.payload = take(TextField(item, "entry", source));
      out.assets.push_back(std::move(record));
    }
  }
  return out;
}

void WriteBundleFile(const BundleContents& contents, const std::string& path) {
  int code = 0;
  // ZIP_TRUNCATE ignores an archive already at the path; the old file is replaced in zip_close,
  // not here.
  zip_t* raw = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!raw) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    WriteFail(path, reason);
  }
  Archive z(raw);
  // Payloads must outlive the archive until zip_close copies them.
  std::vector<std::string> texts;
  // The sources point into these strings without copying. Growing the vector would move the
  // strings, and a short text stored inside its string object would change address, so room for
  // every payload plus the index is reserved up front.
  texts.reserve(contents.assets.size() + contents.scenes.size() + 1);
  auto add = [&](const std::string& entry, std::string bytes) {
    texts.push_back(std::move(bytes));
    zip_source_t* src = zip_source_buffer(z.get(), texts.back().data(), texts.back().size(), 0);
    // zip_file_add takes over `src` only when it succeeds, so a failure has to free it here.
    if (!src || zip_file_add(z.get(), entry.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      WriteFail(path, zip_strerror(z.get()));
    }
  };
  Json index = {{"format", kBundleFormat}, {"version", kBundleFormatVersion}, {"name", contents.name}};
  Json assets = Json::array();
  for (std::size_t i = 0; i < contents.assets.size(); ++i) {
    const BundleAssetRecord& a = contents.assets[i];
    // Entries are numbered instead of named after the asset, so two assets of the same name stay
    // apart as a/0 and a/1.
    std::string entry = "a/" + std::to_string(i);
    Json item = {{"name", a.name}, {"type", AssetTypeName(a.type)}, {"entry", entry}};
    if (a.type == AssetType::Sprite || a.type == AssetType::Texture2D) {
      item["width"] = a.width;
      item["height"] = a.height;
    }
    assets.push_back(std::move(item));
    add(entry, a.payload);
  }
  Json scenes = Json::array();
  for (std::size_t i = 0; i < contents.scenes.size(); ++i) {
    std::string entry = "s/" + std::to_string(i);
    scenes.push_back({{"name", contents.scenes[i].name}, {"entry", entry}});
    add(entry, contents.scenes[i].payload);
  }
  index["assets"] = std::move(assets);
  index["scenes"] = std::move(scenes);
  add(std::string(kBundleIndexEntry), index.dump(1));
  // The file is written here. After success zip_close has freed the archive, so the handle is
  // released to prevent a second free; after a failure the archive is still open and the handle
  // discards it.
  if (zip_close(z.get()) != 0) WriteFail(path, zip_strerror(z.get()));
  (void)z.release();
}

}  // namespace engine
