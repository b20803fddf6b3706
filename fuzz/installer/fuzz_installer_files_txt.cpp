// files.txt on arbitrary text: no crash; an accepted text has only names that stay in
// the data directory and sizes that are not negative; a refused one leaves the table
// as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_safe_name.h"
#include "installer/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  boot::FileHashMap table;
  table["kept.ab"] = std::make_shared<boot::FileHash>(boot::FileHash{"ff", 1});
  installer::ManifestResult r = installer::ParseFilesTxt(text, table);
  if (!r.status.ok()) {
    if (table.size() != 1 || table["kept.ab"]->md5 != "ff") std::abort();
    return 0;
  }
  for (const auto& [name, hash] : table) {
    RequireNameStaysInside(name);
    if (!hash || hash->size < 0) std::abort();
  }
  for (const std::string& name : r.order)
    if (!table.count(name)) std::abort();
  return 0;
}
