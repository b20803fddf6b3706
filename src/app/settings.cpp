/*
 * Keeps named settings as checked text and hands them to the parts of the program that use them.
 * The settings file and the assignments both go through Set, so they obey the same checks and a
 * later value replaces an earlier one; precedence is therefore the order in which the caller loads
 * them. The getters convert the stored text at each call, and ApplyToRun copies the values into
 * process-wide state, so it belongs after the last change.
 */
#include "app/settings.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "app/run_options.h"
#include "boot/app_const.h"
#include "boot/cache_key.h"
#include "dev/main_entry.h"
#include "engine/core/json_text.h"
#include "engine/http/http_settings.h"
#include "engine/platform/android/java_class.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "net/socket_manager.h"

namespace app {

Settings::Settings() {
  // This table decides which names Set accepts, apart from the "sdk." ones. Defaults do not pass
  // through Set, so a new entry must hold text its getter can convert, and an Integer needs its
  // range, because the bounds otherwise default to 0 and 0.
  entries_ = {
      {"platform", {Kind::Text, "editor"}},
      {"identifier", {Kind::Text, "com.brinko.zt.vivo"}},
      {"cdnDomainName", {Kind::Text, "http://localhost:9527"}},
      {"cdnIPAddress", {Kind::Text, "http://127.0.0.1:9527"}},
      {"localAreaNetwork", {Kind::Text, "http://127.0.0.1:9527"}},
      {"isUpgradeAB", {Kind::Flag, "false"}},
      {"isLoadAB", {Kind::Flag, "false"}},
      {"isDownloadDLC", {Kind::Flag, "false"}},
      {"isTestSDK", {Kind::Flag, "false"}},
      {"reachability", {Kind::Text, "lan"}},
      {"reachableAfter", {Kind::Number, "-1"}},
      {"probeHost", {Kind::Text, "localhost"}},
      {"apiLevel", {Kind::Integer, "30", 1, std::numeric_limits<std::int32_t>::max()}},
      {"logCollector", {Kind::Text, ""}},
      {"contentPublicKey", {Kind::Text, ""}},
      {"deltaUpdates", {Kind::Flag, "true"}},
      {"cacheKeys", {Kind::Flag, "true"}},
      {"errorRecovery", {Kind::Flag, "true"}},
      {"dataQuota", {Kind::Integer, "-1", -1, std::numeric_limits<std::int64_t>::max()}},
      {"memoryBodyLimit",
       {Kind::Integer, std::to_string(engine::http::kDefaultMemoryBodyLimit), 1,
        std::numeric_limits<std::int64_t>::max()}},
      {"caFile", {Kind::Text, ""}},
      {"downloadStreams", {Kind::Integer, "64", 1, 1000}},
  };
}

void Settings::Set(const std::string& name, const std::string& value) {
  auto it = entries_.find(name);
  // Names with this prefix are created on first use as unchecked text. The length test demands
  // something after the dot, so "sdk." alone is unknown.
  if (it == entries_.end() && name.rfind("sdk.", 0) == 0 && name.size() > 4)
    it = entries_.emplace(name, Entry{Kind::Text, ""}).first;  // the SDK stand-ins read these
  if (it == entries_.end()) throw UsageError{"unknown setting '" + name + "'"};
  Entry& e = it->second;
  if (e.kind == Kind::Flag && value != "true" && value != "false")
    throw UsageError{"setting '" + name + "' takes true or false, not '" + value + "'"};
  if (e.kind == Kind::Number) {
    std::size_t used = 0;
    double number = 0;
    try {
      number = std::stod(value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // stod stops at the first character it cannot use, so "1.5x" uses 3 of 4 characters and is
    // refused. It also reads "inf" and "nan", which the finite test rejects.
    if (used == 0 || used != value.size() || !std::isfinite(number))
      throw UsageError{"setting '" + name + "' takes a number, not '" + value + "'"};
  }
  if (e.kind == Kind::Integer) {
    std::int64_t number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars skips no blanks and takes no "+", and it stops early on "30x", which the end test
    // catches. Values outside 64 bits come back as an error code, so the range is compared only
    // for a number that was read.
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size() || number < e.min || number > e.max)
      throw UsageError{"setting '" + name + "' takes a whole number from " + std::to_string(e.min) + " to " +
                       std::to_string(e.max) + ", not '" + value + "'"};
  }
  if (name == "platform") {
    // The parsed kind is dropped; the call only validates, so that ApplyToRun can parse the same
    // text without checking the result.
    engine::PlatformKind kind;
    if (!engine::ParsePlatformKind(value, &kind))
      throw UsageError{"platform '" + value + "' is not one of android, ios, desktop, editor"};
  }
  if (name == "reachability" && value != "lan" && value != "carrier" && value != "none")
    throw UsageError{"setting 'reachability' takes lan, carrier or none, not '" + value + "'"};
  // Stored only after every check, so a refused value leaves the old one in place.
  e.value = value;
}

void Settings::LoadFile(const std::string& path) {
  std::ifstream in(path);
  // A file that cannot be opened counts as absent and changes nothing.
  if (!in) return;
  nlohmann::json doc;
  try {
    doc = engine::ParseJson(std::string(std::istreambuf_iterator<char>(in), {}));
  } catch (const std::exception& e) {
    throw UsageError{"settings file '" + path + "' is not valid JSON: " + e.what()};
  }
  if (!doc.is_object()) throw UsageError{"settings file '" + path + "' must hold one JSON object"};
  // Entries are set one by one, so those before a bad one stay changed when this throws.
  for (const auto& [name, value] : doc.items()) {
    // Numbers and booleans go back to their JSON text before Set checks them: 30 becomes "30" and
    // suits an Integer, but 30.0 becomes "30.0" and is refused.
    if (value.is_string())
      Set(name, value.get<std::string>());
    else if (value.is_boolean() || value.is_number())
      Set(name, value.dump());
    else
      throw UsageError{"setting '" + name + "' in '" + path + "' must be a text, a number or true/false"};
  }
}

void Settings::Apply(const std::vector<std::string>& assignments) {
  for (const std::string& a : assignments) {
    // The first "=" splits, so a value may contain more of them: "probeHost=a=b" sets "a=b".
    // "caFile=" sets an empty value.
    std::size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError{"--set takes name=value, not '" + a + "'"};
    Set(a.substr(0, eq), a.substr(eq + 1));
  }
}

// These getters throw std::out_of_range for a name without an entry, including an "sdk." name that
// was never set. They do not compare the entry's kind with the type asked for.
std::string Settings::Text(const std::string& name) const { return entries_.at(name).value; }
bool Settings::Flag(const std::string& name) const { return entries_.at(name).value == "true"; }
double Settings::Number(const std::string& name) const { return std::stod(entries_.at(name).value); }
std::int64_t Settings::Integer(const std::string& name) const { return std::stoll(entries_.at(name).value); }

// Values are applied in sequence, so when a bad `caFile` throws, the settings above it have
// already taken effect and those below have not.
void Settings::ApplyToRun() const {
  engine::DeviceFacts& d = engine::Device();
  engine::ParsePlatformKind(Text("platform"), &d.platform);
  d.applicationIdentifier = Text("identifier");
  std::string r = Text("reachability");
  // Set admits only three words, so the last branch stands for "none".
  d.reachability = r == "lan"       ? engine::Reachability::ReachableViaLocalAreaNetwork
                   : r == "carrier" ? engine::Reachability::ReachableViaCarrierDataNetwork
                                    : engine::Reachability::NotReachable;
  d.reachableAfter = Number("reachableAfter");
  boot::AppConst::cdnDomainName = Text("cdnDomainName");
  boot::AppConst::cdnIPAddress = Text("cdnIPAddress");
  boot::AppConst::localAreaNetwork = Text("localAreaNetwork");
  net::SocketManager::SetProbeHost(Text("probeHost"));
  engine::http::SetMemoryBodyLimit(Integer("memoryBodyLimit"));
  // The names are passed on with their "sdk." prefix.
  for (const auto& [name, entry] : entries_)
    if (name.rfind("sdk.", 0) == 0) engine::standin::SetSetting(name, entry.value);
  dev::Main::logCollector = Text("logCollector");
  std::string caFile = Text("caFile");
  if (!caFile.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(caFile, ec)) throw UsageError{"setting 'caFile': no file '" + caFile + "'"};
    // Made absolute so that a later change of working directory cannot redirect it. An empty
    // setting skips this block and is passed on empty.
    caFile = std::filesystem::absolute(caFile).string();
  }
  engine::http::SetCaFile(caFile);
  // The entry's range of 1 to 1000 keeps this cast lossless, as the 32-bit upper bound of
  // `apiLevel` does for the one below.
  engine::http::SetStreamLimit(static_cast<int>(Integer("downloadStreams")));
  boot::CacheKeys::Enable(Flag("cacheKeys"));
  engine::android::SetStaticField("android.os.Build$VERSION", "SDK_INT", static_cast<int>(Integer("apiLevel")));
}

}  // namespace app
