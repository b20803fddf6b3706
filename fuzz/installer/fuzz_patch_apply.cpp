// Arbitrary patch bytes applied to a small base: no crash, nothing written but the
// output file in the scratch folder, the output left only when it verifies (which,
// for bytes that are not the seed's patch, it does not), and memory bounded by the
// announced size, which must equal the small expected one.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../fuzz_scratch.h"
#include "installer/patch_applier.h"
#include "util/digest.h"

namespace {

// The base and target the seed patch was made for (fuzz/corpus/fuzz_patch_apply):
// "base line NNNN\n" for 512 lines, and the same with lines 100 to 119 rewritten
// and a tail added.
std::string Lines(bool target) {
  std::string out;
  char line[32];
  for (int i = 0; i < 512; ++i) {
    std::snprintf(line, sizeof line, target && i >= 100 && i < 120 ? "new! line %04d\n" : "base line %04d\n", i);
    out += line;
  }
  return target ? out + "tail\n" : out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const std::string base = Lines(false), target = Lines(true);
  static const std::string md5 = util::HexDigest(util::DigestKind::Md5, target);
  const fs::path& dir = FuzzScratchDir("fuzz_patch_apply");
  std::string patch = (dir / "patch").string(), out = (dir / "out").string();
  static const util::MappedFile* mapped = [&] {
    std::ofstream((dir / "base").string(), std::ios::binary | std::ios::trunc) << base;
    return new util::MappedFile((dir / "base").string());
  }();
  {
    std::ofstream f(patch, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string error;
  bool ok = installer::ApplyPatch(*mapped, patch, out, static_cast<std::int64_t>(target.size()), md5, &error);
  if (ok != fs::exists(out) || (!ok && error.empty())) std::abort();
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "patch" && entry.path().filename() != "out" && entry.path().filename() != "base")
      std::abort();
  fs::remove(out);
  return 0;
}
