// Settings files of arbitrary bytes: no crash, only UsageError for a bad file; once
// a file is taken every number setting reads as a number and every switch as
// true or false.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/run_options.h"
#include "app/settings.h"
#include "fuzz_scratch.h"

namespace fs = std::filesystem;

namespace {

// conch.json in the scratch folder.
const std::string& ScratchFile() {
  static const std::string path = (fuzz::ScratchDir("fuzz_settings") / "conch.json").string();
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
  for (const char* name : {"reachableAfter", "apiLevel", "dataQuota"}) (void)settings.Number(name);
  for (const char* name : {"isUpgradeAB", "isLoadAB", "isDownloadDLC", "isTestSDK"}) {
    std::string v = settings.Text(name);
    if (v != "true" && v != "false") std::abort();
  }
  std::string r = settings.Text("reachability");
  if (r != "lan" && r != "carrier" && r != "none") std::abort();
  return 0;
}
