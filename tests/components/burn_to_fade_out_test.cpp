#include "components/burn_to_fade_out.h"

#include "components/template_components.h"

#include "component_fixture.h"
#include "engine/assets/material.h"
#include "engine/bundles/prefab.h"
#include "engine/core/game_object.h"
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

// Guards against scripts having no way to give an image a material or to drive the
// fade: a script-made image with a material of its own, faded from a script.
TEST_F(BurnToFadeOutTest, ScriptGivesAnImageAMaterialAndFadesIt) {
  ASSERT_EQ(Run(R"lua(
    local go = GameObject.New("Scripted")
    local img = go:AddComponent(Image)
    mat = img:CreateOwnMaterial("UI/Burn")
    mat:SetFloat("_Cutoff", 1)
    burn = go:AddComponent(BurnToFadeOut)
    burn.alphaCutoff = 0.25
  )lua"),
            "");
  engine::Application::RunFrame(0.02);
  EXPECT_EQ(Eval("mat:GetFloat('_Cutoff')"), "0.25");
  EXPECT_EQ(Eval("burn.material == mat and mat.shaderName"), "UI/Burn");
  EXPECT_EQ(Run("burn.alphaCutoff = 0.75"), "");
  engine::Application::RunFrame(0.02);
  EXPECT_EQ(Eval("mat:GetFloat('_Cutoff')"), "0.75");
  EXPECT_EQ(Eval("GameObject.Find('Scripted'):GetComponent(Image).material == mat"), "true");
}

// Guards against templates dropping an image's material or not carrying the fade.
TEST_F(BurnToFadeOutTest, TemplatesCarryTheMaterialAndTheFade) {
  AddTemplateComponents();
  engine::PrefabNode node = engine::ParsePrefabNode(R"({"name":"Burnt","components":[
      {"type":"Image","material":{"shader":"UI/Burn","floats":{"_Cutoff":1,"_Edge":0.1}}},
      {"type":"BurnToFadeOut","alphaCutoff":0.4}]})",
                                                    "burnt");
  engine::GameObject* built = engine::BuildPrefabNode(node, nullptr);
  engine::Material* m = built->GetComponent<engine::Image>()->material();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shaderName(), "UI/Burn");
  EXPECT_FLOAT_EQ(m->GetFloat("_Edge"), 0.1f);
  EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 1);
  engine::Application::RunFrame(0.02);
  EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 0.4f);
  EXPECT_THROW(engine::ParsePrefabNode(R"({"name":"x","components":[{"type":"Image","material":3}]})", "bad"),
               std::runtime_error);
}

}  // namespace
}  // namespace components::testing
