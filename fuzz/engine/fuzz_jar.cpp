// The application package reader on arbitrary archives: every entry the archive
// names, and the entries a run asks for, either open and read or fail with
// std::runtime_error; no crash, no leak, and an entry read to its end holds the
// size it announced.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../fuzz_scratch.h"
#include "engine/http/web_request_jar.h"

namespace {

// game.apk in the scratch folder.
const std::string& ScratchPackage() {
  static const std::string path = (FuzzScratchDir("fuzz_jar") / "game.apk").string();
  return path;
}

// Reads the entry to its end (or a cap against archives that inflate without end).
void ReadEntry(const std::string& address) {
  std::unique_ptr<engine::SchemeStream> in;
  try {
    in = engine::OpenJarStream(address);
  } catch (const std::runtime_error&) {
    return;
  }
  constexpr std::int64_t kCap = 16 << 20;
  std::vector<std::uint8_t> block(65536);
  std::int64_t total = 0;
  try {
    while (std::size_t n = in->Read(block.data(), block.size())) {
      total += static_cast<std::int64_t>(n);
      if (total > kCap) return;
    }
  } catch (const std::runtime_error&) {
    return;
  }
  if (in->size() >= 0 && total != in->size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& package = ScratchPackage();
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string prefix = "jar:file://" + package + "!/";
  std::vector<std::string> entries = {"assets/Lua/Main.lua", "assets/version.txt", "assets/files.txt"};
  int code = 0;
  if (zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &code)) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && i < 16; ++i)
      if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)) entries.emplace_back(name);
    zip_discard(archive);
  }
  for (const std::string& entry : entries) ReadEntry(prefix + entry);
  return 0;
}
