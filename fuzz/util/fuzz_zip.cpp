// Zip extraction of arbitrary archives into a scratch folder: no crash, no leak,
// and nothing written beside the target folder nor any link created inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "util/lzma.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Jail() {
  static const fs::path jail = [] {
    fs::path p = fs::temp_directory_path() / ("fuzz_zip." + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p / "jail");
    return p;
  }();
  return jail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = Jail();
  fs::path save = root / "jail" / "save";
  std::error_code ec;
  fs::remove_all(save, ec);
  util::LZMA::SaveZip(save.string(), std::span<const std::uint8_t>(data, size), "pw");

  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename() != "jail") std::abort();
  for (const auto& e : fs::directory_iterator(root / "jail"))
    if (e.path().filename() != "save") std::abort();
  if (fs::exists(save))
    for (const auto& e : fs::recursive_directory_iterator(save))
      if (e.is_symlink()) std::abort();
  return 0;
}
