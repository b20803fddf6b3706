// GameManager's log file, device report and device queries.
#include <chrono>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "boot/game_manager.h"
#include "engine/bundles/resources.h"
#include "engine/core/status.h"
#include "engine/platform/android/java_class.h"
#include "engine/platform/device.h"

namespace boot {
namespace {

std::string GenerationPath(int n) { return GameManager::logRoot + "/log" + std::to_string(n) + ".txt"; }

// Uses localtime_r with a local buffer because the log hook can run on several threads and
// localtime would share one static result. The format yields 19 characters for a four-digit year,
// which fits the buffer with its terminator.
std::string LocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

// Shifts the older logs up by one number and leaves an empty file at log1Path. Throws
// engine::Error when the folder or that file cannot be made.
void GameManager::InitLog() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(logRoot, ec);
  if (ec) throw engine::Error("failed to create log folder '" + logRoot + "': " + ec.message());
  // Runs from the highest number down: 3 goes to 4, 2 to 3, then 1 to 2, and the former log 4 is
  // overwritten. Counting up instead would copy log 1 over all the others. Copy errors go into ec
  // and do not stop the start.
  for (int n = 3; n >= 1; --n)
    if (fs::exists(GenerationPath(n), ec))
      fs::copy_file(GenerationPath(n), GenerationPath(n + 1), fs::copy_options::overwrite_existing, ec);
  // This stream serves to create or empty the file and closes on return; records are written
  // through fs_.
  std::ofstream create(log1Path, std::ios::trunc | std::ios::binary);
  if (!create) throw engine::Error("failed to create log file '" + log1Path + "': cannot open for writing");
}

// Formats one record and appends it to the open log file; without an open file the record is
// dropped.
void GameManager::logMessageReceivedThreaded(std::string_view condition, std::string_view stackTrace,
                                             engine::LogType type) {
  // Held to the end because the warning set and the stream are shared by all logging threads. The
  // mutex is not recursive, so nothing below may log through this same hook.
  std::lock_guard g(logLock_);
  // A warning is written once per text: insert reports false for a repeat. The stack trace is not
  // part of the key, so the same text from another place counts as a repeat.
  if (type == engine::LogType::Warning && !warningHashSet_.insert(std::string(condition)).second) return;
  if (!fs_) return;
  std::string record = fmt::format("[{}] {} {}\n", engine::LogTypeName(type), LocalDateTime(), condition);
  // Only these three types carry their stack trace, on the lines after the message; the others
  // stay on one line.
  if (type == engine::LogType::Error || type == engine::LogType::Assert || type == engine::LogType::Exception) {
    record.append(stackTrace);
    record.push_back('\n');
  }
  fs_->write(record.data(), static_cast<std::streamsize>(record.size()));
  // Flushing each record hands it to the system at once, so the last lines survive if the process
  // dies.
  fs_->flush();
}

void GameManager::PrintHardware() {
  for (const auto& [name, value] : engine::DeviceInfoProperties()) engine::LogInfo("SystemInfo " + name + "=" + value);
  for (const auto& [name, value] : engine::ApplicationProperties())
    engine::LogInfo("Application " + name + "=" + value);
}

// Entries with a negative value are skipped, while 0 is still queried. Render texture formats are
// walked twice so that the blending results form a block of their own.
void GameManager::CheckTextureFormat() {
  for (const auto& f : engine::TextureFormats())
    if (f.value >= 0)
      engine::LogInfo(fmt::format("SupportsTextureFormat {0}={1}", f.name,
                                  engine::SupportsTextureFormat(f.name) ? "True" : "False"));
  for (const auto& f : engine::RenderTextureFormats())
    if (f.value >= 0)
      engine::LogInfo(fmt::format("SupportsRenderTextureFormat {0}={1}", f.name,
                                  engine::SupportsRenderTextureFormat(f.name) ? "True" : "False"));
  for (const auto& f : engine::RenderTextureFormats())
    if (f.value >= 0)
      engine::LogInfo(fmt::format("SupportsBlendingOnRenderTextureFormat {0}={1}", f.name,
                                  engine::SupportsBlendingOnRenderTextureFormat(f.name) ? "True" : "False"));
}

int GameManager::GetAndroidAPILevel() {
  // The dollar sign is Java's binary name for the nested class VERSION inside Build.
  engine::android::JavaClass version("android.os.Build$VERSION");  // released by its destructor
  return version.GetStaticInt("SDK_INT");
}

// Ignores both arguments: every slot gives the engine's device identifier, not a number read from
// the phone hardware.
std::string GameManager::GetIMEI(int, bool) { return engine::Device().deviceUniqueIdentifier; }

// Runs the callback before returning, on either path. The bundle path can hand it nullptr, so the
// callback must accept that. For the tag "Icons", the first path loads "SpriteAtlas/Icons/Icons"
// and the second loads asset "Icons" from bundle "spriteatlas_icons".
void GameManager::AtlasRequestedCallback(const std::string& tag, const engine::AtlasCallback& callback) {
  if (!IsLoadAB()) {
    callback(engine::Resources::LoadSpriteAtlas("SpriteAtlas/" + tag + "/" + tag));
    return;
  }
  std::string abname = "SpriteAtlas_" + tag;
  // Lowers ASCII letters only, independent of the locale. The asset name passed below keeps the
  // case of the tag.
  for (char& c : abname)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  callback(services_.LoadSpriteAtlasFromBundle(abname, tag));
}

void GameManager::AtlasRegisteredCallback(engine::SpriteAtlas* spriteAtlas) {
  engine::LogInfo(fmt::format("Registered {0}.", spriteAtlas ? spriteAtlas->name() : std::string("null")));
}

}  // namespace boot
