#include <gtest/gtest.h>

#include "run_conch.h"
#include "support/http_test_server.h"

namespace {

// Guards against the script surface of the resumable downloader: progress must
// reach the script on several frames, then the one completion, and the file land whole.
TEST(WebDownloadScript, DownloadReportsProgressThenCompletes) {
  testsupport::TestHttpServer server;
  std::string body(256 * 1024, 'x');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  server.Serve("/big.bin", {.body = body, .chunkSize = 16 * 1024, .chunkInterval = std::chrono::milliseconds(20)});
  std::string dir = e2e::ScratchDir("web_download_script");
  e2e::WriteFile(dir + "/main.lua", R"(
local go = GameObject.New("downloader")
local wd = go:AddComponent(WebDownload)
local frames = {}
local ok = wd:Download(arg[1], arg[2], function(err, size)
  local n = 0
  for _ in pairs(frames) do n = n + 1 end
  print("done " .. tostring(err) .. " " .. size .. " progress-frames>2 " .. tostring(n > 2))
  Application.Quit(err == nil and 0 or 1)
end, function(loaded, total)
  frames[Time.frameCount] = true
end, false)
print("started " .. tostring(ok))
print("busy " .. tostring(wd:Download(arg[1], arg[2], function() end, function() end, false)))
Timer.After(20, function() print("timeout") Application.Quit(9) end)
)");
  auto r = e2e::RunConch(
      {"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", server.Url("/big.bin"), dir + "/out.bin"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "started true\nbusy false\ndone nil 262144 progress-frames>2 true\n") << r.err;
  EXPECT_EQ(e2e::ReadFile(dir + "/out.bin"), body);
}

// Guards against a resume splicing two versions: a run cut off in version A, then a
// run that resumes after the server changed to B (same size, new ETag), must leave
// B byte for byte.
TEST(WebDownloadScript, ResumeAfterTheFileChangedGetsTheNewVersion) {
  std::string a(200000, '\0'), b(200000, '\0');
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<char>('a' + i % 26);
    b[i] = static_cast<char>('A' + i % 23);
  }
  testsupport::TestHttpServer server;
  server.Serve("/f.bin", {.body = a, .etag = "\"a\"", .cutAfter = 80000});
  std::string dir = e2e::ScratchDir("web_download_resume_changed");
  e2e::WriteFile(dir + "/main.lua", R"(
local wd = GameObject.New("downloader"):AddComponent(WebDownload)
wd:Download(arg[1], arg[2], function(err, size)
  print(err == nil and ("done " .. size) or "failed")
  Application.Quit(0)
end, nil, arg[3] == "resume")
Timer.After(20, function() print("timeout") Application.Quit(9) end)
)");
  auto run = [&](const char* mode) {
    return e2e::RunConch(
        {"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", server.Url("/f.bin"), dir + "/out.bin", mode});
  };
  auto first = run("fresh");
  EXPECT_EQ(first.out, "failed\n") << first.err;
  server.Serve("/f.bin", {.body = b, .etag = "\"b\""});
  auto second = run("resume");
  EXPECT_EQ(second.out, "done 200000\n") << second.err;
  EXPECT_TRUE(e2e::ReadFile(dir + "/out.bin") == b);
}

}  // namespace
