// The emulated Android runtime around the engine's player: the current activity,
// its application context and package name, intents (action, flags, data, type,
// explicit class), file addresses and the file provider's content addresses, and
// starting activities. Every started activity is recorded: logged as
// "startActivity intent=<json>" and appended as one JSON line to
// "<data directory>/android/activities.jsonl", where tests and the user read it.
//
// The runtime behaves as the platform does where it matters for handing a package
// to the installer: from API level 24 an intent whose data is a "file://" address
// is refused (the platform's FileUriExposedException), and a content address is
// given only for files below the data directory, under the authority
// "<package name>.fileprovider".
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/android/java_class.h"

namespace engine::android {

// The player class and its static field that holds the current activity.
inline constexpr const char* kPlayerClass = "com.conch.player.ConchPlayer";
inline constexpr const char* kCurrentActivityField = "currentActivity";

// Registers the runtime's classes and static fields (the player's current activity,
// the intent constants). Idempotent.
void InstallRuntime();

// An intent as the runtime builds it.
class Intent {
 public:
  explicit Intent(std::string action) : action_(std::move(action)) {}
  void setDataAndType(std::string data, std::string type) {
    data_ = std::move(data);
    type_ = std::move(type);
  }
  void addFlags(int flags) { flags_ |= flags; }
  void setClassName(std::string packageName, std::string className) {
    package_ = std::move(packageName);
    class_ = std::move(className);
  }
  const std::string& action() const { return action_; }
  const std::string& data() const { return data_; }
  const std::string& type() const { return type_; }
  int flags() const { return flags_; }
  const std::string& packageName() const { return package_; }
  const std::string& className() const { return class_; }
  // {"action":..,"data":..,"type":..,"flags":..,"package":..,"class":..}
  std::string ToJson() const;

 private:
  std::string action_, data_, type_, package_, class_;
  int flags_ = 0;
};

// getApplicationContext of an activity; throws BridgeError for an object that is
// no activity.
JavaObject GetApplicationContext(const JavaObject& activity);
// getPackageName of a context (the application identifier).
std::string GetPackageName(const JavaObject& context);
// "file://" + the absolute path, as android.net.Uri.fromFile gives it.
std::string UriFromFile(const std::string& path);
// FileProvider.getUriForFile: "content://<authority>/data/<path below the data
// directory>". Throws BridgeError for another authority or a file outside the
// data directory.
std::string GetUriForFile(const JavaObject& context, const std::string& authority, const std::string& path);
// Starts an activity with the intent and records it. Throws BridgeError when the
// object is no activity or the platform refuses the intent.
void StartActivity(const JavaObject& activity, const Intent& intent);

// The intents started in this process, in order.
const std::vector<Intent>& StartedActivities();

}  // namespace engine::android
