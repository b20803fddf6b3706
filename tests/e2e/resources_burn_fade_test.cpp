#include <gtest/gtest.h>

#include "resources_fixture.h"

namespace {

using e2e::resources::Build;

// Guards against a script having no way to fade an image: an image made by the
// script with a material of its own, and one from a bundle's prefab that carries its
// material and the fade, both follow the cutoff the script changes frame by frame.
TEST(ResourcesBurnFade, ScriptFadesScriptMadeAndPrefabImages) {
  std::string dir = e2e::ScratchDir("resources_burn_fade");
  Build(dir + "/src", dir + "/data", {{"ui_fx", {R"(Ember|GameObject|{"name":"Ember","components":[
            {"type":"Image","material":{"shader":"UI/Burn","floats":{"_Cutoff":1}}},
            {"type":"BurnToFadeOut","alphaCutoff":1}]})"}}});
  e2e::WriteFile(dir + "/main.lua", R"(
    GameManager.instance.gameObject:AddComponent(ResourceManager)
    local rm = ResourceManager.instance
    rm:Init()
    local ember = GameObject.Instantiate(rm:Load("UI/Fx/Ember", GameObject))
    local fromPrefab = ember:GetComponent(BurnToFadeOut)
    local go = GameObject.New("Scripted")
    go:AddComponent(Image):CreateOwnMaterial("UI/Burn")
    local scripted = go:AddComponent(BurnToFadeOut)
    scripted.alphaCutoff = 0
    local step = 0
    Timer.Every(function()
      print(string.format("cutoff %.2f %.2f", scripted.material:GetFloat("_Cutoff"),
                          fromPrefab.material:GetFloat("_Cutoff")))
      step = step + 1
      scripted.alphaCutoff = step / 4
      fromPrefab.alphaCutoff = 1 - step / 4
      if step == 4 then Application.Quit(0) end
    end)
  )");
  e2e::Result r = e2e::RunConch({"exec", "--data", dir + "/data", "--virtual-clock", "--quiet", dir + "/main.lua"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cutoff 0.25 0.75\ncutoff 0.50 0.50\ncutoff 0.75 0.25\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.err.find("has no image material"), std::string::npos) << r.err;
}

}  // namespace
