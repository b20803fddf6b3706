#include <gtest/gtest.h>

#include "support/http_test_server.h"
#include "run_conch.h"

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
  auto r = e2e::RunConch({"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", server.Url("/big.bin"),
                          dir + "/out.bin"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "started true\nbusy false\ndone nil 262144 progress-frames>2 true\n") << r.err;
  EXPECT_EQ(e2e::ReadFile(dir + "/out.bin"), body);
}

}  // namespace
