#include <gtest/gtest.h>

#include "run_conch.h"

namespace {

// Guards against a paused game (time scale 0) starving the socket client: with no
// fixed steps, a connect must still be announced through the pump.
TEST(Pause, SocketClientIsPumpedWhileTimeIsStopped) {
  std::string pkg = e2e::ScratchDir("pause_pump");
  e2e::WriteFile(pkg + "/Lua/Main.lua", R"(
function Main()
  Time.timeScale = 0
  SocketManager.onDisconnect = function() print("pumped at scale " .. Time.timeScale) Application.Quit(0) end
  SocketManager.connect("127.0.0.1", 1)
end
)");
  for (const char* dev : {"--dev", ""}) {
    std::vector<std::string> args = {"run", pkg, "--data", pkg + "/data", "--frames", "300", "--quiet"};
    if (*dev) args.insert(args.begin() + 1, dev);
    if (*dev) e2e::WriteFile(pkg + "/Resources/UI/Prefab/Common/LogView.json", R"({"name":"LogView"})");
    auto r = e2e::RunConch(args);
    EXPECT_EQ(r.status, 0) << dev << r.err;
    EXPECT_NE(r.out.find("pumped at scale 0"), std::string::npos) << dev << r.out;
  }
}

}  // namespace
