/*
 * Builds a table of awkward bundle files, each paired with a function that writes it, one that
 * reads it back, the log text expected and a limit on memory growth in MiB. Nested and Index
 * compose the JSON, WriteZip packs it, and ClaimSize edits the finished archive. A reader returns
 * true when the engine did what the shape expects, be it a refusal or a full load. Writers throw
 * when a file cannot be made, so a failed write is not mistaken for a refusal.
 */
#include "crafted_bundles.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <stdexcept>

#include "engine/bundles/bundle.h"
#include "engine/bundles/scene_loading.h"
#include "engine/core/game_object.h"
#include "resources/resource_manager.h"
#include "support/files.h"
#include "support/png_image.h"

namespace restest {

namespace {

using engine::AssetBundle;
using engine::AssetType;

constexpr std::size_t kMiB = std::size_t{1} << 20;

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("failed to write a crafted bundle: " + what);
}

// Loops instead of recursing, so the depth costs no stack here: Nested(2, "[", "", "]") gives
// "[[]]".
std::string Nested(std::size_t levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string out;
  out.reserve(levels * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < levels; ++i) out += open;
  out += inner;
  for (std::size_t i = 0; i < levels; ++i) out += close;
  return out;
}

// Takes the records already joined by commas, without the array's own brackets.
std::string Index(const std::string& assets) {
  return R"({"format":"conch-bundle","version":1,"name":"crafted","assets":[)" + assets + "]}";
}

// A zip entry: either bytes or a file of zeros of a size (sparse on disk,
// compressed as it is read, so no buffer holds it).
struct Entry {
  std::string name;
  std::string bytes;
  // Any value but 0 wins over `bytes`, which is then ignored.
  std::size_t zeros = 0;
};

// Neither kind of source is read until zip_close, so `entries` and the files in `scratch` must
// stay unchanged up to that call.
void WriteZip(const std::string& path, const std::vector<Entry>& entries, const std::string& scratch) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  Require(z, "cannot open '" + path + "'");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    zip_source_t* src = nullptr;
    if (e.zeros) {
      // The index gives each entry its own file, as several may be waiting for zip_close at once.
      std::string file = scratch + "/zeros" + std::to_string(i);
      int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      Require(fd >= 0, "cannot create '" + file + "'");
      // Extending an empty file leaves a hole that reads as zeros. The result is kept so that the
      // descriptor is closed before Require can throw.
      bool sized = ::ftruncate(fd, static_cast<off_t>(e.zeros)) == 0;
      ::close(fd);
      Require(sized, "cannot size '" + file + "'");
      // Start 0 and length -1 take the whole file.
      src = zip_source_file(z, file.c_str(), 0, -1);
    } else {
      src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
    }
    Require(src && zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE) >= 0, "cannot add '" + e.name + "'");
  }
  // Compression and writing happen here, so a source that cannot be read shows up only in this
  // result.
  Require(zip_close(z) == 0, "cannot close '" + path + "'");
}

// Rewrites the uncompressed size that the local and the central header of
// `entry` declare.
void ClaimSize(const std::string& path, const std::string& entry, std::uint32_t size) {
  std::string bytes = testsupport::ReadFile(path);
  // Offsets count from the signature. The signature's four bytes may also turn up inside
  // compressed data, so a hit counts only if the name's length and text match too; otherwise the
  // search moves on by one byte.
  auto patch = [&](const char* signature, std::size_t nameLengthAt, std::size_t nameAt, std::size_t sizeAt) {
    for (std::size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 1, 4)) {
      // Zip headers store numbers with the low byte first.
      auto u16 = [&](std::size_t o) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + o])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + o + 1])) << 8;
      };
      if (u16(nameLengthAt) != entry.size() || bytes.compare(at + nameAt, entry.size(), entry) != 0) continue;
      // Low byte first again: 1000000000 is 0x3B9ACA00 and is written as 00 CA 9A 3B.
      for (int b = 0; b < 4; ++b) bytes[at + sizeAt + b] = static_cast<char>(size >> (8 * b));
      return true;
    }
    return false;
  };
  // Both headers get the same claim, so they still agree with each other and only the data
  // contradicts them.
  Require(patch("PK\x03\x04", 26, 30, 22), "no local header of '" + entry + "'");
  Require(patch("PK\x01\x02", 28, 46, 24), "no central header of '" + entry + "'");
  testsupport::WriteFile(path, bytes);
}

// The bundle itself must load; only the asset may be refused. `name` is captured as a pointer, so
// pass a string literal or something that lives as long.
std::function<bool(const std::string&)> RefusesAsset(const char* name, AssetType type) {
  return [=](const std::string& file) {
    AssetBundle* b = AssetBundle::LoadFromFile(file);
    return b && !b->LoadAsset(name, type);
  };
}

// A missing file also gives null, so the shape's log text is what ties the refusal to its cause.
bool RefusesBundle(const std::string& file) { return !AssetBundle::LoadFromFile(file); }

// An empty reason marks a shape that must load. The lambdas run after this function has returned,
// so they capture its locals by value.
std::vector<CraftedShape> MakeShapes() {
  const std::size_t zeros = 400 * kMiB;
  // Each level opens an object and an array, which takes the text far past 256 levels.
  const std::string deepChildren = Nested(100000, R"({"name":"n","children":[)", R"({"name":"leaf"})", "]}");
  return {
      {"deep prefab",
       [=](const std::string& f, const std::string& scratch) {
         WriteZip(
             f, {{"bundle.json", Index(R"({"name":"deep","type":"GameObject","entry":"a/0"})")}, {"a/0", deepChildren}},
             scratch);
       },
       RefusesAsset("deep", AssetType::GameObject), "JSON nested deeper than 256 levels", 64},
      {"deep scene",
       [=](const std::string& f, const std::string& scratch) {
         WriteZip(
             f,
             {{"bundle.json",
               R"({"format":"conch-bundle","version":1,"name":"crafted","scenes":[{"name":"Deep","entry":"s/0"}]})"},
              {"s/0", R"({"roots":[)" + deepChildren + "]}"}},
             scratch);
       },
       [](const std::string& file) {
         // The bundle opens normally; the scene is refused when its load is requested.
         return AssetBundle::LoadFromFile(file) &&
                !engine::SceneLoader::LoadSceneAsync("Deep", engine::LoadSceneMode::Additive);
       },
       "JSON nested deeper than 256 levels", 64},
      {"deep manifest",
       [](const std::string& f, const std::string& scratch) {
         WriteZip(
             f,
             {{"bundle.json", Index(R"({"name":"AssetBundleManifest","type":"AssetBundleManifest","entry":"a/0"})")},
              {"a/0", R"({"bundles":{"a.ab":{"dependencies":)" + Nested(1000000, "[", "", "]") + "}}}"}},
             scratch);
       },
       // The resource manager reads the manifest bundle by name from the data directory.
       [](const std::string&) {
         engine::GameObject* go = engine::GameObject::Create("GameManager");
         go->DontDestroyOnLoad();
         auto* rm = go->AddComponent<resources::ResourceManager>();
         rm->Init();
         return !rm->manifest();
       },
       "JSON nested deeper than 256 levels", 64},
      {"entry claiming 1e9 bytes",
       [](const std::string& f, const std::string& scratch) {
         WriteZip(f,
                  {{"bundle.json", Index(R"({"name":"t","type":"TextAsset","entry":"a/0"})")},
                   {"a/0", std::string(1000, 'x')}},
                  scratch);
         // Must follow WriteZip, which records the true size of 1000 bytes.
         ClaimSize(f, "a/0", 1000000000u);
       },
       RefusesBundle, "entry 'a/0' claims more bytes than its data holds", 64},
      {"sprite claiming 30000x30000",
       [](const std::string& f, const std::string& scratch) {
         // A valid small PNG with a false header: decoding at the claimed size would need 30000 x
         // 30000 x 4 bytes, about 3.6 GB.
         std::string png = testsupport::EncodePng(testsupport::SolidPicture(4, 4, 0, 0, 0));
         WriteZip(f,
                  {{"bundle.json", Index(R"({"name":"bomb","type":"Sprite","entry":"a/0"})")},
                   {"a/0", testsupport::ClaimImageSize(png, 30000, 30000)}},
                  scratch);
       },
       RefusesAsset("bomb", AssetType::Sprite), "larger than 8192 pixels a side", 64},
      {"sprite of 8192x8192, the largest legal",
       [](const std::string& f, const std::string& scratch) {
         std::string png = testsupport::EncodePng(testsupport::SolidPicture(8192, 8192, 10, 20, 30));
         WriteZip(f, {{"bundle.json", Index(R"({"name":"wall","type":"Sprite","entry":"a/0"})")}, {"a/0", png}},
                  scratch);
       },
       [](const std::string& file) {
         AssetBundle* b = AssetBundle::LoadFromFile(file);
         auto* sprite = b ? dynamic_cast<engine::Sprite*>(b->LoadAsset("wall", AssetType::Sprite)) : nullptr;
         // Four bytes a pixel: 8192 x 8192 x 4 is 268435456 bytes, or 256 MiB.
         return sprite && sprite->width == 8192 && sprite->texture()->pixels().size() == std::size_t{256} << 20;
       },
       // One decoded copy of 256 MiB beside the file.
       "", 256 + 64},
      {"payload of 400 MiB zeros",
       [=](const std::string& f, const std::string& scratch) {
         WriteZip(f, {{"bundle.json", Index(R"({"name":"t","type":"TextAsset","entry":"a/0"})")}, {"a/0", "", zeros}},
                  scratch);
       },
       [=](const std::string& file) {
         AssetBundle* b = AssetBundle::LoadFromFile(file);
         auto* text = b ? dynamic_cast<engine::TextAsset*>(b->LoadAsset("t", AssetType::TextAsset)) : nullptr;
         // One copy fits the 496 MiB allowed, while two at once would need 800.
         return text && text->bytes.size() == zeros;
       },
       "", 400 + 96},
      {"two entries of 520 MiB zeros",
       [](const std::string& f, const std::string& scratch) {
         // Each entry alone is under the limit of 1024 MiB; together they make 1040, so the sum
         // has to be checked.
         WriteZip(f,
                  {{"bundle.json", Index(R"({"name":"t","type":"TextAsset","entry":"a/0"},)"
                                         R"({"name":"u","type":"TextAsset","entry":"a/1"})")},
                   {"a/0", "", 520 * kMiB},
                   {"a/1", "", 520 * kMiB}},
                  scratch);
       },
       RefusesBundle, "unpacks to more than 1073741824 bytes", 64},
      {"index of 300 MiB",
       [](const std::string& f, const std::string& scratch) {
         // The growth allowed is below 300 MiB, so reading the whole index before refusing it
         // would fail too.
         WriteZip(f, {{"bundle.json", "", 300 * kMiB}}, scratch);
       },
       RefusesBundle, "entry 'bundle.json' is too large", 256},
      {"index nested 4 million deep",
       [](const std::string& f, const std::string& scratch) {
         // The brackets are never closed, but the depth limit is reached long before the parser
         // could notice.
         WriteZip(f, {{"bundle.json", Index(std::string(4000000, '['))}}, scratch);
       },
       RefusesBundle, "index is not valid JSON: JSON nested deeper than 256 levels", 256},
  };
}

}  // namespace

const std::vector<CraftedShape>& CraftedShapes() {
  // Built on the first call and kept until exit, so the reference stays valid and the long nested
  // strings are composed once.
  static const std::vector<CraftedShape> shapes = MakeShapes();
  return shapes;
}

}  // namespace restest
