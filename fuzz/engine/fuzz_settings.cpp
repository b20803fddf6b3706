// Settings files of arbitrary bytes: no crash, only UsageError for a bad file; once
// a file is taken every number setting reads as a finite number, every integer
// setting as a whole number in its range and every switch as true or false.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "../fuzz_scratch.h"
#include "app/run_options.h"
#include "app/settings.h"

namespace {

// conch.json in the scratch folder.
const std::string& ScratchFile() {
  static const std::string path = (FuzzScratchDir("fuzz_settings") / "conch.json").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  app::Settings settings;
  try {
    settings.LoadFile(ScratchFile());
  } catch (const app::UsageError&) {
    return 0;
  }
  if (!std::isfinite(settings.Number("reachableAfter"))) std::abort();
  std::int64_t apiLevel = settings.Integer("apiLevel");
  if (apiLevel < 1 || apiLevel > std::numeric_limits<std::int32_t>::max()) std::abort();
  if (settings.Integer("dataQuota") < -1) std::abort();
  for (const char* name : {"isUpgradeAB", "isLoadAB", "isDownloadDLC", "isTestSDK"}) {
    std::string v = settings.Text(name);
    if (v != "true" && v != "false") std::abort();
  }
  std::string r = settings.Text("reachability");
  if (r != "lan" && r != "carrier" && r != "none") std::abort();
  return 0;
}
