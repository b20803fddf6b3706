#include "engine/platform/device.h"

#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "engine/core/application.h"
#include "engine/core/run_state.h"
#include "engine/core/time.h"

namespace engine {
namespace {

// A missing or unreadable file gives an empty string, not an error, because getline on a failed
// stream leaves `line` empty.
std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Fields not assigned here, such as the platform, screen size and paths, keep the defaults of
// DeviceFacts. If uname fails, the default device model stays and the operating system stays
// empty.
DeviceFacts MakeFacts() {
  DeviceFacts f;
  f.deviceUniqueIdentifier = ReadFirstLine("/etc/machine-id");
  if (f.deviceUniqueIdentifier.empty()) f.deviceUniqueIdentifier = "n/a";
  utsname u{};
  if (uname(&u) == 0) {
    f.operatingSystem = fmt::format("{} {} {}", u.sysname, u.release, u.machine);
    f.deviceModel = fmt::format("{} {}", u.sysname, u.machine);
  }
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  // Dividing the pages by 1024 first keeps the product small; the second division then gives MiB.
  // For 4194304 pages of 4096 bytes: 4096 * 4096 / 1024 = 16384. sysconf returns -1 on failure, in
  // which case the size stays 0.
  if (pages > 0 && pageSize > 0) f.systemMemorySize = static_cast<int>((pages / 1024) * pageSize / 1024);
  // hardware_concurrency may return 0 when the count can't be determined.
  f.processorCount = static_cast<int>(std::thread::hardware_concurrency());
  return f;
}

// Decides by name prefix alone and accepts a name without a known prefix, so callers must first
// check that the format exists.
bool SupportedOn(PlatformKind k, const std::string& name) {
  bool mobileOnly = name.rfind("ETC", 0) == 0 || name.rfind("ASTC", 0) == 0 || name.rfind("PVRTC", 0) == 0 ||
                    name.rfind("EAC", 0) == 0;
  // Has to precede the mobileOnly test, which also covers PVRTC and would accept it on Android.
  if (name.rfind("PVRTC", 0) == 0) return k == PlatformKind::IPhonePlayer;
  if (name.rfind("DXT", 0) == 0 || name.rfind("BC", 0) == 0)
    return !(k == PlatformKind::Android || k == PlatformKind::IPhonePlayer);
  if (mobileOnly) return k == PlatformKind::Android || k == PlatformKind::IPhonePlayer;
  return true;
}

}  // namespace

const char* PlatformKindSetting(PlatformKind kind) {
  switch (kind) {
    case PlatformKind::Android: return "android";
    case PlatformKind::IPhonePlayer: return "ios";
    case PlatformKind::WindowsPlayer: return "desktop";
    case PlatformKind::Editor: return "editor";
  }
  // Reached only for a value outside the enumeration; the switch has no default case.
  return "editor";
}

const char* PlatformKindName(PlatformKind kind) {
  switch (kind) {
    case PlatformKind::Android: return "Android";
    case PlatformKind::IPhonePlayer: return "IPhonePlayer";
    case PlatformKind::WindowsPlayer: return "WindowsPlayer";
    case PlatformKind::Editor: return "WindowsEditor";
  }
  return "WindowsEditor";
}

// Compares with PlatformKindSetting, so parsing and printing share one spelling. The match is
// case-sensitive, and *out is left untouched when nothing matches.
bool ParsePlatformKind(const std::string& text, PlatformKind* out) {
  for (PlatformKind k :
       {PlatformKind::Android, PlatformKind::IPhonePlayer, PlatformKind::WindowsPlayer, PlatformKind::Editor})
    if (text == PlatformKindSetting(k)) {
      *out = k;
      return true;
    }
  return false;
}

const char* ReachabilityName(Reachability r) {
  switch (r) {
    case Reachability::NotReachable: return "NotReachable";
    case Reachability::ReachableViaCarrierDataNetwork: return "ReachableViaCarrierDataNetwork";
    case Reachability::ReachableViaLocalAreaNetwork: return "ReachableViaLocalAreaNetwork";
  }
  return "NotReachable";
}

DeviceFacts& Device() {
  static DeviceFacts facts = MakeFacts();
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { facts = MakeFacts(); });
  return facts;
}

Vector2 ScreenSize() {
  const DeviceFacts& d = Device();
  return {static_cast<float>(d.screenWidth), static_cast<float>(d.screenHeight)};
}

bool IsMobilePlatform() {
  PlatformKind k = Device().platform;
  return k == PlatformKind::Android || k == PlatformKind::IPhonePlayer;
}

Reachability CurrentReachability() {
  const DeviceFacts& d = Device();
  // A negative reachableAfter turns the switch-over off. With reachability NotReachable and
  // reachableAfter 5, a clock of 4.9 gives NotReachable and 5.0 gives the local network. The
  // stored reachability is not changed.
  if (d.reachableAfter >= 0 && Clock().unscaledTime >= d.reachableAfter)
    return Reachability::ReachableViaLocalAreaNetwork;
  return d.reachability;
}

const std::vector<FormatEntry>& TextureFormats() {
  // The numbers have gaps and are not in ascending order (BC4 is 26, the later BC6H is 24), so a
  // position in the list can't stand in for the value.
  static const std::vector<FormatEntry> formats = {
      {"Alpha8", 1},       {"ARGB4444", 2},   {"RGB24", 3},          {"RGBA32", 4},       {"ARGB32", 5},
      {"RGB565", 7},       {"R16", 9},        {"DXT1", 10},          {"DXT5", 12},        {"RGBA4444", 13},
      {"BGRA32", 14},      {"RHalf", 15},     {"RGHalf", 16},        {"RGBAHalf", 17},    {"RFloat", 18},
      {"RGFloat", 19},     {"RGBAFloat", 20}, {"YUY2", 21},          {"BC4", 26},         {"BC5", 27},
      {"BC6H", 24},        {"BC7", 25},       {"PVRTC_RGB2", 30},    {"PVRTC_RGBA2", 31}, {"PVRTC_RGB4", 32},
      {"PVRTC_RGBA4", 33}, {"ETC_RGB4", 34},  {"EAC_R", 41},         {"ETC2_RGB", 45},    {"ETC2_RGBA1", 46},
      {"ETC2_RGBA8", 47},  {"ASTC_4x4", 48},  {"ASTC_RGBA_4x4", 54}, {"ASTC_8x8", 51},
  };
  return formats;
}

const std::vector<FormatEntry>& RenderTextureFormats() {
  static const std::vector<FormatEntry> formats = {
      {"ARGB32", 0},     {"Depth", 1},    {"ARGBHalf", 2}, {"Shadowmap", 3},   {"RGB565", 4},
      {"ARGB4444", 5},   {"ARGB1555", 6}, {"Default", 7},  {"ARGB2101010", 8}, {"DefaultHDR", 9},
      {"ARGBFloat", 11}, {"RGFloat", 12}, {"RGHalf", 13},  {"RFloat", 14},     {"RHalf", 15},
      {"R8", 16},        {"ARGBInt", 17}, {"RGInt", 18},   {"RInt", 19},       {"BGRA32", 20},
  };
  return formats;
}

// The table lookup makes unknown names false; SupportedOn alone would return true for them.
bool SupportsTextureFormat(const std::string& name) {
  for (const FormatEntry& f : TextureFormats())
    if (name == f.name) return SupportedOn(Device().platform, name);
  return false;
}

bool SupportsRenderTextureFormat(const std::string& name) {
  // Every listed format counts as supported, except Shadowmap on Android and iOS.
  for (const FormatEntry& f : RenderTextureFormats())
    if (name == f.name) return name != "Shadowmap" || !IsMobilePlatform();
  return false;
}

bool SupportsBlendingOnRenderTextureFormat(const std::string& name) {
  // The search for "Int" rules out the integer formats ARGBInt, RGInt and RInt, and would do so
  // for a new entry with "Int" in its name.
  return SupportsRenderTextureFormat(name) && name != "Depth" && name != "Shadowmap" &&
         name.find("Int") == std::string::npos;
}

std::vector<std::pair<std::string, std::string>> DeviceInfoProperties() {
  const DeviceFacts& d = Device();
  return {
      {"deviceModel", d.deviceModel},
      {"deviceName", ReadFirstLine("/etc/hostname")},
      {"deviceType", IsMobilePlatform() ? "Handheld" : "Desktop"},
      {"deviceUniqueIdentifier", d.deviceUniqueIdentifier},
      {"graphicsDeviceName", "headless"},
      {"operatingSystem", d.operatingSystem},
      {"processorCount", std::to_string(d.processorCount)},
      {"systemMemorySize", std::to_string(d.systemMemorySize)},
  };
}

std::vector<std::pair<std::string, std::string>> ApplicationProperties() {
  const DeviceFacts& d = Device();
  return {
      {"dataPath", d.dataPath},
      {"identifier", d.applicationIdentifier},
      {"persistentDataPath", d.persistentDataPath},
      {"platform", PlatformKindName(d.platform)},
      {"streamingAssetsPath", d.streamingAssetsPath},
      {"targetFrameRate", std::to_string(Application::targetFrameRate())},
      {"version", d.version},
  };
}

}  // namespace engine
