// The installer behind a CDN edge: Debian's nginx as a caching proxy (proxy_cache,
// 200 and 206 kept for an hour, keyed by the request URI) in front of an origin
// nginx, both on loopback. The edge passes version.txt through and keeps everything
// else, so an earlier release's resource files and manifests stay in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "installer_fixture.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;

struct EdgeSite {
  std::string root, www;
  std::unique_ptr<testsupport::NginxServer> origin, edge;
  explicit EdgeSite(const std::string& name) : root(e2e::ScratchDir(name)), www(root + "/www") {
    fs::create_directories(www);
    fs::create_directories(root + "/origin");
    fs::create_directories(root + "/edge/cache");
    origin = std::make_unique<testsupport::NginxServer>(www, root + "/origin");
    const std::string pass = "proxy_pass " + origin->Url("") + ";\n";
    edge = std::make_unique<testsupport::NginxServer>(root + "/edge", root + "/edge",
                                                      AccessLogConfig(root + "/edge/access.log") +
                                                          "location = /Windows/version.txt { " + pass +
                                                          "}\n"
                                                          "location /Windows/ { " +
                                                          pass + "proxy_cache edge; proxy_cache_valid 200 206 1h; }\n",
                                                      "proxy_cache_path " + root + "/edge/cache keys_zone=edge:1m;\n");
  }
  // The edge's GET targets from the `from`-th on.
  std::vector<std::string> EdgeTargets(std::size_t from = 0) const {
    std::vector<std::string> all = LoggedTargets(root + "/edge/access.log");
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
};

std::string Name(int i) { return std::string("r").append(std::to_string(100 + i)).append(".ab"); }

// Guards against a warm edge answering an earlier release's copy of a file that
// keeps its name (the MD5 then never matches and the file is retried for ever), and
// against an edge's earlier files.txt paired with the new version.txt (the diff finds
// nothing and the old files are recorded as the new release). Five of 20 files
// change in place; the edge holds every earlier file and manifest, under plain
// paths (a run without keys) and under the earlier keys. The run without keys shows
// the edge is stale; with keys the update ends byte for byte, asking for each
// changed file once.
TEST(InstallerCdnEdge, UpdateThroughAWarmEdgeConvergesByteForByte) {
  EdgeSite site("installer_cdn_edge");
  Files v1, v2;
  for (int i = 0; i < 20; ++i) v1[Name(i)] = Bytes("v1-" + Name(i), 4000 + static_cast<std::size_t>(i) * 13);
  v2 = v1;
  for (int i = 0; i < 5; ++i) v2[Name(i * 4)] = Bytes("v2-" + Name(i * 4), 4100);
  Publish(site.root + "/src1", v1, site.www + "/Windows", "1.0", "1.0.0.1");
  const std::string pkg = site.root + "/package";
  WritePackage(pkg, "1.0|1.0.0.0");
  const std::string edge = site.edge->Url("");

  // Two players take 1.0.0.1 through the edge, one without keys, one with them.
  const std::string plain = site.root + "/plain", keyed = site.root + "/keyed";
  for (const auto& [dir, keys] : {std::pair{plain, "false"}, std::pair{keyed, "true"}}) {
    const std::size_t before = site.EdgeTargets().size();
    e2e::Result r = RunDesktop(pkg, dir, edge, {"--set", std::string("cacheKeys=") + keys}, 600);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(DataFiles(dir)["version.txt"], "1.0|1.0.0.1");
    std::vector<std::string> gets = site.EdgeTargets(before);
    EXPECT_EQ(std::count_if(gets.begin(), gets.end(), [](const std::string& g) { return g.find('?') != g.npos; }),
              std::string(keys) == "true" ? static_cast<long>(gets.size()) - 1 : 0)
        << "keys on: all but version.txt; off: none";
  }
  // The summary names the files an edge may hold with their earlier bytes.
  std::string summary = Publish(site.root + "/src2", v2, site.www + "/Windows", "1.0", "1.0.0.2");
  EXPECT_NE(summary.find("5 files keep their name with new bytes"), std::string::npos) << summary;

  // Without keys the edge's files.txt matches the old files: the update "succeeds".
  const std::string stale = site.root + "/stale";
  fs::copy(plain, stale, fs::copy_options::recursive);
  e2e::Result control = RunDesktop(pkg, stale, edge, {"--set", "cacheKeys=false"}, 600);
  ASSERT_EQ(control.status, 0) << control.err;
  EXPECT_EQ(DataFiles(stale)[Name(0)], v1[Name(0)]) << "the edge did not keep the earlier release";

  for (const std::string& dir : {plain, keyed}) {
    SCOPED_TRACE(dir);
    const std::size_t before = site.EdgeTargets().size();
    e2e::Result r = RunDesktop(pkg, dir, edge, {}, 600);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
    Files after = DataFiles(dir);
    EXPECT_EQ(after["version.txt"], "1.0|1.0.0.2");
    for (const auto& [name, bytes] : v2) EXPECT_EQ(Md5(after[name]), Md5(bytes)) << name;
    std::vector<std::string> gets = site.EdgeTargets(before);
    for (int i = 0; i < 5; ++i) {
      const std::string name = Name(i * 4);
      EXPECT_EQ(std::count(gets.begin(), gets.end(), "/Windows/ABWorld/" + name + "?md5=" + Md5(v2[name])), 1) << name;
    }
    EXPECT_EQ(
        std::count_if(gets.begin(), gets.end(), [](const std::string& g) { return g.find("/ABWorld/") != g.npos; }), 5);
    EXPECT_EQ(std::count(gets.begin(), gets.end(), "/Windows/files.txt?v=1.0%7C1.0.0.2"), 1);
  }
}

}  // namespace
