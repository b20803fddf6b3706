#include "installer_fixture.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace e2e::installer {

namespace fs = std::filesystem;

std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string Bytes(const std::string& seed, std::size_t size) {
  std::string out(size, '\0');
  std::uint64_t x = std::hash<std::string>{}(seed) | 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = static_cast<char>(x & 0xff);
  }
  return out;
}

void WritePackage(const std::string& dir, const std::string& version, const Files& resources) {
  WriteFile(dir + "/Lua/Main.lua", "function Main() print('world started') Application.Quit(0) end\n");
  WriteFile(dir + "/version.txt", version);
  std::string manifest;
  for (const auto& [name, bytes] : resources) {
    WriteFile(dir + "/" + name, bytes);
    manifest += name + "|" + Md5(bytes) + "|" + std::to_string(bytes.size()) + "\n";
  }
  if (!resources.empty()) WriteFile(dir + "/files.txt", manifest);
}

std::string Publish(const std::string& sourceDir, const Files& files, const std::string& contentDir,
                    const std::string& packageVersion, const std::string& assetVersion,
                    const std::vector<std::string>& dlc, const std::vector<std::string>& extra) {
  fs::create_directories(sourceDir);
  for (const auto& [name, bytes] : files) WriteFile(sourceDir + "/" + name, bytes);
  std::vector<std::string> args = {"publish",      sourceDir,         contentDir,  "--package-version",
                                   packageVersion, "--asset-version", assetVersion};
  if (!dlc.empty()) {
    std::string list;
    for (const std::string& n : dlc) list += n + "\n";
    WriteFile(sourceDir + ".dlc.txt", list);
    args.push_back("--dlc");
    args.push_back(sourceDir + ".dlc.txt");
  }
  args.insert(args.end(), extra.begin(), extra.end());
  Result r = RunConch(args);
  if (r.status != 0) throw std::runtime_error("conch publish failed: " + r.err + r.out);
  return r.out;
}

Result RunDesktop(const std::string& package, const std::string& data, const std::string& server,
                  const std::vector<std::string>& extra, int frames) {
  std::vector<std::string> args = {"run",
                                   package,
                                   "--platform",
                                   "desktop",
                                   "--data",
                                   data,
                                   "--quiet",
                                   "--frames",
                                   std::to_string(frames),
                                   "--set",
                                   "localAreaNetwork=" + server};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunConch(args);
}

Files DataFiles(const std::string& dir) {
  Files files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    if (name.ends_with(".downloading")) continue;
    files[name] = ReadFile(entry.path().string());
  }
  return files;
}

std::vector<std::string> LoggedGets(const std::string& accessLog) {
  std::vector<std::string> paths = LoggedTargets(accessLog);
  for (std::string& p : paths) p = p.substr(0, p.find('?'));
  return paths;
}

std::vector<std::string> LoggedTargets(const std::string& accessLog) {
  std::vector<std::string> gets;
  std::ifstream in(accessLog);
  std::string line;
  std::regex get("\"GET ([^ ]+) HTTP");
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, get)) gets.push_back(m[1]);
  return gets;
}

std::string AccessLogConfig(const std::string& path) { return "access_log " + path + ";\n"; }

}  // namespace e2e::installer
