// The version text on arbitrary text: no crash; fields are trimmed and lower-case;
// comparison is symmetric; a package version accepted for a package file name gives
// a file that stays in the data directory (or, when the name is too long to store,
// one the installer refuses).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_safe_name.h"
#include "installer/manifest.h"
#include "installer/version_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t half = size / 2;
  std::optional<std::string> a = text.substr(0, half), b = text.substr(half);
  for (int field : {0, 1}) {
    auto fa = installer::VersionField(a, field), fb = installer::VersionField(b, field);
    if ((fa == fb) != (fb == fa)) std::abort();
    if (fa) {
      if (installer::Trim(*fa) != *fa) std::abort();
      for (char c : *fa)
        if (std::isupper(static_cast<unsigned char>(c))) std::abort();
    }
  }
  if (installer::HasBothVersions(a) != installer::VersionField(a, 1).has_value()) std::abort();
  auto package = installer::VersionField(std::optional<std::string>(text), 0);
  if (package && installer::IsSafePackageVersion(*package)) {
    std::string file = "com.brinko.zt.vivo_" + *package + ".apk";
    if (file.size() <= installer::kMaxFileNameBytes && !installer::IsSafeFileName(file)) std::abort();
    if (installer::IsSafeFileName(file)) RequireNameStaysInside(file);
  }
  return 0;
}
