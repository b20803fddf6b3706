// dlc.txt on arbitrary text: no crash; every name taken is trimmed, not empty and
// stays in the data directory.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_safe_name.h"
#include "installer/manifest.h"
#include "installer/version_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  boot::NameSet names;
  installer::ParseDlcTxt(text, names);
  for (const std::string& name : names) {
    if (installer::Trim(name) != name) std::abort();
    RequireNameStaysInside(name);
  }
  return 0;
}
