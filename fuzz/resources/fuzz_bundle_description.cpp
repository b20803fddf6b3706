// Bundle descriptions ("*.bundle.json") of arbitrary text, built as "conch bundle"
// builds them: no crash, only runtime_error for a bad description, which writes
// nothing; a good one writes its bundle and the manifest bundle, which read back.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "../fuzz_scratch.h"
#include "engine/bundles/bundle_format.h"
#include "resources/bundle_builder.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() { return FuzzScratchDir("fuzz_bundle_description"); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path src = Scratch() / "src";
  fs::create_directories(src);
  const fs::path out = Scratch() / "out";
  {
    std::ofstream file(src / "fuzz.bundle.json", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::remove_all(out);
  std::vector<resources::BuiltBundle> built;
  try {
    built = resources::BuildBundles(src.string(), out.string());
  } catch (const std::runtime_error&) {
    if (fs::exists(out)) std::abort();
    return 0;
  }
  if (built.size() != 1) std::abort();
  for (const char* file : {built[0].fileName.c_str(), "ABWorld"}) {
    engine::BundleContents c = engine::ParseBundle(ReadFile(out / file), file);
    if (file == built[0].fileName && (c.assets.size() != built[0].assets || c.scenes.size() != built[0].scenes))
      std::abort();
  }
  return 0;
}
