#include "app/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "components/eventer.h"
#include "engine/assets/sprite_atlas_event.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/platform/device.h"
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
