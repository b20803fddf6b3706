/*
 * Builds Android view intents for an application package through the runtime bridge, and reads and
 * writes whole files. installAPK picks one of two routes by the device's API level; both use the
 * same action and archive type but differ in the kind of address they attach. The install methods
 * log a standard exception and return false, whereas str2file lets its errors reach the caller.
 */
#include "installer/util.h"

#include <fstream>

#include "boot/game_manager.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/platform/android/runtime.h"

namespace installer {

namespace android = engine::android;

namespace {
constexpr const char* kPackageArchive = "application/vnd.android.package-archive";

android::JavaObject CurrentActivity() {
  android::JavaClass player(android::kPlayerClass);
  return player.GetStaticObject(android::kCurrentActivityField);
}
}  // namespace

bool Util::installAPK(const std::string& path, bool) {
  int level = 0;
  try {
    level = boot::GameManager::GetAndroidAPILevel();
  } catch (const std::exception& e) {  // no Android runtime: nothing to hand the package to
    engine::LogError(std::string("installAPK e=") + e.what());
    return false;
  }
  engine::LogInfo("installAPK androidAPILevel=" + std::to_string(level));
  // Level 23 still takes the file address route; 24 is the first to take the content address
  // route.
  return level > 23 ? InstallAPK_API24(path) : InstallAPK_UnderAPI24(path);
}

bool Util::InstallAPK_API24(const std::string& apkPath) {
  try {
    android::JavaObject activity = CurrentActivity();
    android::JavaObject context = android::GetApplicationContext(activity);
    // Must equal the authority of a provider declared in the application's manifest: package "a.b"
    // gives "a.b.fileprovider".
    std::string authority = android::GetPackageName(context) + ".fileprovider";
    android::JavaClass intentClass("android.content.Intent");
    android::Intent intent(intentClass.GetStaticString("ACTION_VIEW"));
    int newTask = intentClass.GetStaticInt("FLAG_ACTIVITY_NEW_TASK");
    int grantRead = intentClass.GetStaticInt("FLAG_GRANT_READ_URI_PERMISSION");
    std::string uri = android::GetUriForFile(context, authority, apkPath);
    intent.setDataAndType(uri, kPackageArchive);
    intent.addFlags(newTask);
    // The installer is another application, so it needs this grant to read the file behind the
    // content address.
    intent.addFlags(grantRead);
    android::StartActivity(activity, intent);
    return true;
  } catch (const std::exception& e) {
    engine::LogError(std::string("InstallAPK_API24 e=") + e.what());
    return false;
  }
}

bool Util::InstallAPK_UnderAPI24(const std::string& apkPath) {
  try {
    android::JavaClass intentClass("android.content.Intent");
    android::Intent intent(intentClass.GetStaticString("ACTION_VIEW"));
    int newTask = intentClass.GetStaticInt("FLAG_ACTIVITY_NEW_TASK");
    std::string uri = android::UriFromFile(apkPath);
    intent.setDataAndType(uri, kPackageArchive);
    intent.addFlags(newTask);
    intent.setClassName("com.android.packageinstaller", "com.android.packageinstaller.PackageInstallerActivity");
    android::StartActivity(CurrentActivity(), intent);
    return true;
  } catch (const std::exception& e) {
    engine::LogError(std::string("InstallAPK_UnderAPI24 e=") + e.what());
    return false;
  }
}

void Util::str2file(const std::string& str, const std::string& filename) {
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) engine::Fail("create", filename, engine::ErrnoText(errno));
  out << str;
  // Closing flushes the buffered rest, so the check below also catches a write that fails only
  // then; an earlier failure stays set in the stream.
  out.close();
  if (!out) engine::Fail("write", filename, engine::ErrnoText(errno));
}

std::optional<std::string> Util::file2str(const std::string& filename) {
  std::ifstream in(filename, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration. An empty file gives an empty string, not nullopt.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace installer
