// Device and application facts as the platform reports them: platform kind,
// screen, sleep time-out, reachability, identifiers, paths, texture-format support,
// memory, and the main camera's depth-texture mode. Filled from settings at start.
//
// Thread safety: written at start-up on the main thread, read anywhere afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/vector.h"

namespace engine {

enum class PlatformKind { Android, IPhonePlayer, WindowsPlayer, Editor };

// "android", "ios", "desktop", "editor" (the setting's values).
const char* PlatformKindSetting(PlatformKind kind);
// The platform's own name of the kind ("Android", "IPhonePlayer", ...).
const char* PlatformKindName(PlatformKind kind);
// Parses a setting value; returns false for an unknown one.
bool ParsePlatformKind(const std::string& text, PlatformKind* out);

enum class Reachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
const char* ReachabilityName(Reachability r);

inline constexpr int kSleepTimeoutNever = -1;

struct DeviceFacts {
  PlatformKind platform = PlatformKind::Editor;
  int screenWidth = 1334;
  int screenHeight = 750;
  int sleepTimeout = -2;  // the system setting
  std::string deviceUniqueIdentifier;
  std::string deviceModel = "Linux x86_64";
  std::string operatingSystem;
  int systemMemorySize = 0;  // MiB
  int processorCount = 0;
  std::string applicationIdentifier = "com.brinko.zt.vivo";
  std::string version = "1.0";
  std::string dataPath;             // the application data path
  std::string persistentDataPath;   // the data directory
  std::int64_t dataQuota = -1;      // bytes the data directory may hold in all; <0: its file system decides
  std::string streamingAssetsPath;  // the package directory
  std::string depthTextureMode = "None";
  Reachability reachability = Reachability::ReachableViaLocalAreaNetwork;
  double reachableAfter = -1;  // seconds of run time after which the network is LAN; <0 never
};

// The facts of this run.
DeviceFacts& Device();

// The screen's width and height in pixels, as the facts give them.
Vector2 ScreenSize();

// True on Android and iOS.
bool IsMobilePlatform();

// The reachability now, after `reachableAfter` has been applied.
Reachability CurrentReachability();

// A texture format with its numeric value, as the platform lists them.
struct FormatEntry {
  const char* name;
  int value;
};
const std::vector<FormatEntry>& TextureFormats();
const std::vector<FormatEntry>& RenderTextureFormats();
// Whether the device supports a texture format by name (unknown names: false).
bool SupportsTextureFormat(const std::string& name);
bool SupportsRenderTextureFormat(const std::string& name);
bool SupportsBlendingOnRenderTextureFormat(const std::string& name);

// The public properties of the device-information and application facilities,
// in the order the platform lists them, with their current values as text.
std::vector<std::pair<std::string, std::string>> DeviceInfoProperties();
std::vector<std::pair<std::string, std::string>> ApplicationProperties();

}  // namespace engine
