/*
 * Emulates the activity side of the platform on top of the static field table. InstallRuntime puts
 * the current activity there; callers pass that object back to get a context, a package name or a
 * content address, and to start an intent. Objects are recognised by class name alone, and the
 * calls that take one first require the device to be Android.
 */
#include "engine/platform/android/runtime.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/platform/device.h"

namespace engine::android {

namespace {

constexpr const char* kActivityClass = "android.app.Activity";
constexpr const char* kContextClass = "android.app.Application";

std::vector<Intent>& Started() {
  static std::vector<Intent> started;
  // Each run starts with an empty list, so references handed out by StartedActivities show it
  // cleared after a reset.
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { started.clear(); });
  return started;
}

int ApiLevel() {
  // The handle is released on return, so asking for the level leaves no handle open.
  JavaClass version("android.os.Build$VERSION");
  return version.GetStaticInt("SDK_INT");
}

void RequireAndroid(const char* what) {
  if (Device().platform != PlatformKind::Android)
    throw BridgeError(std::string("failed to ") + what + ": no Android runtime on this platform");
}

}  // namespace

void InstallRuntime() {
  // Overwrites whatever is there, so a repeated call restores the same values. It is needed again
  // after a run reset, which empties the table of these classes.
  SetStaticField(kPlayerClass, kCurrentActivityField, JavaObject{kActivityClass, "activity@main"});
  SetStaticField("android.content.Intent", "ACTION_VIEW", std::string("android.intent.action.VIEW"));
  SetStaticField("android.content.Intent", "FLAG_ACTIVITY_NEW_TASK", 0x10000000);
  SetStaticField("android.content.Intent", "FLAG_GRANT_READ_URI_PERMISSION", 0x00000001);
}

std::string Intent::ToJson() const {
  // The JSON library sorts object keys, so the text runs action, class, data, flags, package,
  // type.
  nlohmann::json j = {{"action", action_}, {"data", data_},       {"type", type_},
                      {"flags", flags_},   {"package", package_}, {"class", class_}};
  return j.dump();
}

JavaObject GetApplicationContext(const JavaObject& activity) {
  RequireAndroid("call getApplicationContext");
  if (activity.className != kActivityClass)
    throw BridgeError("failed to call getApplicationContext on '" + activity.className + "': no activity");
  return JavaObject{kContextClass, "application@main"};
}

std::string GetPackageName(const JavaObject& context) {
  RequireAndroid("call getPackageName");
  if (context.className != kContextClass && context.className != kActivityClass)
    throw BridgeError("failed to call getPackageName on '" + context.className + "': no context");
  return Device().applicationIdentifier;
}

std::string UriFromFile(const std::string& path) {
  // Normalised as text only: "a/../b.apk" under /work becomes /work/b.apk, whether or not the file
  // exists.
  return "file://" + std::filesystem::absolute(path).lexically_normal().string();
}

std::string GetUriForFile(const JavaObject& context, const std::string& authority, const std::string& path) {
  std::string expected = GetPackageName(context) + ".fileprovider";
  if (authority != expected)
    throw BridgeError("failed to find the file provider '" + authority + "': only '" + expected + "' is declared");
  namespace fs = std::filesystem;
  fs::path root = fs::absolute(Device().persistentDataPath).lexically_normal();
  fs::path file = fs::absolute(path).lexically_normal();
  // With root /data/app, the file /data/app/dl/x.apk gives "dl/x.apk" and an address ending in
  // "/data/dl/x.apk", while /data/other/x.apk gives "../other/x.apk" and is refused.
  fs::path rel = file.lexically_relative(root);
  if (rel.empty() || rel.native().rfind("..", 0) == 0)
    throw BridgeError("failed to find a configured root that contains '" + file.string() + "'");
  return "content://" + authority + "/data/" + rel.generic_string();
}

void StartActivity(const JavaObject& activity, const Intent& intent) {
  RequireAndroid("call startActivity");
  if (activity.className != kActivityClass)
    throw BridgeError("failed to call startActivity on '" + activity.className + "': no activity");
  // The level is read from the field table at each call, so setting SDK_INT to 23 lets file
  // addresses through.
  if (ApiLevel() >= 24 && intent.data().rfind("file://", 0) == 0)
    throw BridgeError("android.os.FileUriExposedException: " + intent.data() +
                      " exposed beyond app through Intent.getData()");
  // Reached only after all checks, so a refused intent is neither listed nor logged.
  Started().push_back(intent);
  std::string json = intent.ToJson();
  LogInfo("startActivity intent=" + json);
  // The error code keeps a failed directory creation from throwing; the file then fails to open
  // and the warning below reports it.
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(Device().persistentDataPath) / "android";
  std::filesystem::create_directories(dir, ec);
  std::ofstream out(dir / "activities.jsonl", std::ios::app | std::ios::binary);
  out << json << "\n";
  // A failed record only warns, since the activity already counts as started.
  if (!out) LogWarning("startActivity: failed to record the intent in '" + (dir / "activities.jsonl").string() + "'");
}

const std::vector<Intent>& StartedActivities() { return Started(); }

}  // namespace engine::android
