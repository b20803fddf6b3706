// Entry-name resolution on arbitrary names: a name that is accepted resolves to a
// plain relative path with no parent steps; link checks never crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/status.h"
#include "util/zip_entry_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  try {
    util::EntryPath path = util::ResolveEntryName(name);
    const std::string& rel = path.relative;
    if (!rel.empty() && (rel.front() == '/' || rel.back() == '/')) std::abort();
    if (rel.find('\\') != std::string::npos) std::abort();
    std::size_t start = 0;
    while (start <= rel.size()) {
      std::size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      std::string_view part = std::string_view(rel).substr(start, end - start);
      if (!rel.empty() && (part.empty() || part == "." || part == "..")) std::abort();
      start = end + 1;
    }
    std::size_t half = size / 2;
    util::LinkStaysInside(rel, name.substr(half));
  } catch (const engine::Error&) {
  }
  return 0;
}
