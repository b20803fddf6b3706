#include "components/burn_to_fade_out.h"

#include "component_fixture.h"
#include "engine/core/game_object.h"
#include "engine/ui/material.h"
#include "engine/ui/ui.h"

namespace components::testing {
namespace {

class BurnToFadeOutTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    go = engine::GameObject::Create("Burn");
    image = go->AddComponent<engine::Image>();
  }
  engine::GameObject* go = nullptr;
  engine::Image* image = nullptr;
  engine::Material material{"UI/Burn"};
};

// Guards against the cutoff being sent every frame, never, or after outside changes are lost.
TEST_F(BurnToFadeOutTest, SendsTheCutoffOnlyWhenItChanges) {
  image->set_material(&material);
  auto* burn = go->AddComponent<BurnToFadeOut>();
  EXPECT_EQ(burn->material(), &material);
  burn->alphaCutoff = 0.3f;
  engine::Application::RunFrame(0.02);
  EXPECT_FLOAT_EQ(material.GetFloat("_Cutoff"), 0.3f);
  material.SetFloat("_Cutoff", 0.9f);  // a write from elsewhere is not overwritten while the value holds
  for (int i = 0; i < 3; ++i) engine::Application::RunFrame(0.02);
  EXPECT_FLOAT_EQ(material.GetFloat("_Cutoff"), 0.9f);
  burn->alphaCutoff = 0.5f;
  engine::Application::RunFrame(0.02);
  EXPECT_FLOAT_EQ(material.GetFloat("_Cutoff"), 0.5f);
}

// Guards against the initial -1 being sent, as no change was made.
TEST_F(BurnToFadeOutTest, InitialMinusOneIsNotSent) {
  image->set_material(&material);
  auto* burn = go->AddComponent<BurnToFadeOut>();
  burn->alphaCutoff = -1;
  engine::Application::RunFrame(0.02);
  EXPECT_FALSE(material.HasFloat("_Cutoff"));
}

// Guards against an image without a material crashing or flooding the log.
TEST_F(BurnToFadeOutTest, WithoutMaterialSkipsWithOneLogLine) {
  go->AddComponent<BurnToFadeOut>()->alphaCutoff = 0.4f;
  image->set_material(&material);  // set after the component woke: not taken
  for (int i = 0; i < 3; ++i) engine::Application::RunFrame(0.02);
  EXPECT_FALSE(material.HasFloat("_Cutoff"));
  EXPECT_EQ(Logged("BurnToFadeOut has no image material, fade skipped: 'Burn'"), 1);
}

}  // namespace
}  // namespace components::testing
