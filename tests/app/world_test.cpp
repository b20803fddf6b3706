#include "app/world.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "boot/app_const.h"
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "components/eventer.h"
#include "engine/assets/sprite_atlas_event.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/http/http_settings.h"
#include "engine/platform/android/java_class.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "engine/ui/input.h"
#include "engine/ui/pointer_input.h"
#include "installer/installer.h"
#include "net/socket_manager.h"
#include "resources/resource_manager.h"

namespace {

std::string ScratchDir(const std::string& name) {
  std::string dir = std::string(CONCH_TEST_TMP) + "/app_world/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Guards against one run's state reaching the next: hooks, device facts, scene
// objects, manifest entries, the pointer-event statics, the shell's paths, and a
// sprite-atlas hook that still points at the destroyed GameManager.
TEST(World, TheNextWorldStartsWhereNoRunHasBeen) {
  int hookRuns = 0;
  {
    app::World world;
    engine::Device().persistentDataPath = ScratchDir("first");
    engine::Device().platform = engine::PlatformKind::Android;
    engine::Application::AddHook(engine::FramePhase::Start, [&hookRuns] { ++hookRuns; });
    engine::GameObject::Create("left over");
    (*boot::Manifests().packageHash)["a.ab"] = std::make_shared<boot::FileHash>();
    components::Eventer::flagOnUI = true;
    world.AddGameManager(engine::GameObject::Create("GameManager"), false);
    boot::GameManager::webServer = "http://127.0.0.1:1";
  }
  app::World next;
  engine::Application::RunFrame(1.0 / 30);
  EXPECT_EQ(hookRuns, 0);
  EXPECT_EQ(engine::Device().platform, engine::PlatformKind::Editor);
  EXPECT_EQ(engine::Device().persistentDataPath, "");
  EXPECT_FALSE(engine::GameObject::Find("left over"));
  EXPECT_TRUE(boot::Manifests().packageHash->empty());
  EXPECT_FALSE(components::Eventer::flagOnUI);
  EXPECT_EQ(boot::GameManager::webServer, "");
  EXPECT_EQ(engine::SpriteAtlasManager::RequestAtlas("MainUI"), nullptr);
}

// Guards against a piece of run state that one World changed reaching the next World:
// each row changes its piece in the first World (checked to take) and reads it in the
// second, which must find it as the first World found it at its start.
TEST(World, EachPieceOfRunStateStartsFreshInTheNextWorld) {
  struct Row {
    const char* name;
    std::function<void()> change;
    std::function<std::string()> read;
  };
  const std::vector<Row> rows = {
      {"target frame rate", [] { engine::Application::set_targetFrameRate(30); },
       [] { return std::to_string(engine::Application::targetFrameRate()); }},
      {"per-host connection limit", [] { engine::http::SetDefaultConnectionLimit(INT_MAX); },
       [] { return std::to_string(engine::http::DefaultConnectionLimit()); }},
      {"SocketManager::onConnect", [] { net::SocketManager::onConnect = [] {}; },
       [] { return std::string(net::SocketManager::onConnect ? "set" : "unset"); }},
      {"SocketManager::onDisconnect", [] { net::SocketManager::onDisconnect = [] {}; },
       [] { return std::string(net::SocketManager::onDisconnect ? "set" : "unset"); }},
      {"SocketManager::onRecv", [] { net::SocketManager::onRecv = [](int) {}; },
       [] { return std::string(net::SocketManager::onRecv ? "set" : "unset"); }},
      {"held pointer",
       [] {
         engine::Pointer::Down({5, 5});
       },
       [] { return std::string(engine::Pointer::held() ? "held" : "free"); }},
      {"SDK settings", [] { engine::standin::SetSetting("sdk.test.name", "value"); },
       [] { return engine::standin::SettingOr("sdk.test.name", "unset"); }},
      {"installer settings",
       [] {
         installer::InstallerConfig config;
         config.contentPublicKey = "key";
         installer::Installer::Configure(config);
       },
       [] { return installer::Installer::Configured().contentPublicKey; }},
      {"time scale", [] { engine::Clock().timeScale = 0; }, [] { return std::to_string(engine::Clock().timeScale); }},
      {"GameManager's data directory", [] { boot::GameManager::externalStorage = "/data"; },
       [] { return boot::GameManager::externalStorage; }},
      {"content server address", [] { boot::AppConst::cdnDomainName = "http://elsewhere"; },
       [] { return boot::AppConst::cdnDomainName; }},
      {"Android API level", [] { engine::android::SetStaticField("android.os.Build$VERSION", "SDK_INT", 19); },
       [] {  // the emulated runtime answers on Android only
         const auto platform = std::exchange(engine::Device().platform, engine::PlatformKind::Android);
         const int level = engine::android::JavaClass("android.os.Build$VERSION").GetStaticInt("SDK_INT");
         engine::Device().platform = platform;
         return std::to_string(level);
       }},
      {"injected back key", [] { engine::Input::InjectKeyDown(engine::KeyCode::Escape); },
       [] {
         engine::Input::BeginFrame();
         return std::string(engine::Input::GetKeyDown(engine::KeyCode::Escape) ? "down" : "up");
       }},
  };
  std::vector<std::string> fresh;
  {
    app::World first;
    for (const Row& row : rows) {
      fresh.push_back(row.read());
      row.change();
      ASSERT_NE(row.read(), fresh.back()) << row.name << " did not change";
    }
  }
  app::World second;
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].read(), fresh[i]) << rows[i].name;
}

// Guards against the console printer of one World staying subscribed: the next
// World's console must print each line once.
TEST(World, TheConsoleLogEndsWithItsWorld) {
  {
    app::World first;
    first.InstallEngine({});
  }
  ::testing::internal::CaptureStderr();
  {
    app::World second;
    second.InstallEngine({});
    engine::LogWarning("one line");
  }
  std::string text = ::testing::internal::GetCapturedStderr();
  std::size_t count = 0;
  for (std::size_t at = text.find("one line"); at != std::string::npos; at = text.find("one line", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;
}

// Guards against two runs sharing one set of tables, and against the tables being
// reached when no run holds them.
TEST(World, OneWorldAtATime) {
  EXPECT_THROW(boot::Manifests(), std::logic_error);
  app::World world;
  engine::GameObject::Create("kept");
  EXPECT_THROW(app::World(), std::logic_error);
  EXPECT_TRUE(engine::GameObject::Find("kept")) << "a refused world must not clean the running one";
}

// Guards against GameManager reaching the subsystems through anything but the
// services it was given: with bundles in use, InstallerEnd adds the resource manager.
TEST(World, GameManagerCallsTheServicesItWasGiven) {
  EXPECT_THROW(boot::GameManager({}), std::invalid_argument);
  app::World world;
  engine::Device().persistentDataPath = ScratchDir("services");
  engine::Device().platform = engine::PlatformKind::WindowsPlayer;  // bundles in use
  engine::GameObject* go = engine::GameObject::Create("GameManager");
  boot::GameManager* gm = world.AddGameManager(go, false);
  EXPECT_FALSE(go->GetComponent<resources::ResourceManager>());
  gm->InstallerEnd();
  EXPECT_TRUE(go->GetComponent<resources::ResourceManager>());
}

}  // namespace
