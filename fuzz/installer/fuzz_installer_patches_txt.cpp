// patches.txt on arbitrary text: no crash; an accepted list has only resource and
// patch names that stay in the data directory, sizes that are not negative, and
// entries found under their own name and base; a refused one lists nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_safe_name.h"
#include "installer/patch_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  installer::PatchList list = installer::ParsePatchesTxt(std::string(reinterpret_cast<const char*>(data), size));
  if (!list.status.ok()) {
    if (!list.patches.empty() || list.badLine == 0) std::abort();
    return 0;
  }
  for (const auto& [key, e] : list.patches) {
    RequireNameStaysInside(e.name);
    RequireNameStaysInside(e.patchName);
    if (e.patchSize < 0 || list.Find(e.name, e.baseMd5) != &e) std::abort();
    if (installer::ParsePatchesTxt(installer::PatchLine(e)).Find(e.name, e.baseMd5) == nullptr) std::abort();
  }
  return 0;
}
