// Whole SDK events files of arbitrary bytes: no crash; a bad file installs nothing
// and its error names the file and the line; a good one installs its player,
// whose frames then run.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../fuzz_scratch.h"
#include "engine/core/application.h"
#include "engine/platform/sdk/events_file.h"

namespace fs = std::filesystem;

namespace {

// The events file in the scratch folder.
const std::string& ScratchFile() {
  static const std::string path = (FuzzScratchDir("fuzz_sdk_events_file") / "events.jsonl").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine::Application::Reset();
  const engine::Status status = engine::standin::InstallSdkEventsFile(ScratchFile());
  if (!status.ok()) {
    std::string_view e = status.message();
    if (e.rfind("failed to read SDK events file '" + ScratchFile() + "': line ", 0) != 0) std::abort();
    return 0;
  }
  for (int i = 0; i < 3; ++i) engine::Application::RunFrame(1.0 / 30);
  engine::Application::Reset();
  return 0;
}
