/*
 * Feeds widget templates written as JSON through parsing and building, then reads the resulting
 * components back to see that every value arrived. A fixture writes small picture files into a
 * scratch folder and makes it the resource root, so a path in a template leads to a real decode.
 * The second test stays mostly with the parser, the image decoder and the sprite atlas, and
 * expects bad input to end in an exception that names the field, or in a null sprite.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/asset_types.h"
#include "engine/assets/image_decode.h"
#include "engine/bundles/prefab.h"
#include "engine/bundles/resources.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/ui.h"
#include "support/files.h"
#include "support/png_image.h"

namespace {

using engine::GameObject;

// Each test starts with one good picture, Icons/coin, and one unreadable one, Icons/broken, both
// named without their extension.
class UiTemplates : public ::testing::Test {
 protected:
  engine::RunStateScope run_;  // first: the run state is fresh before the other members are made
  void SetUp() override {
    root = testsupport::ScratchDir();
    std::filesystem::create_directories(root + "/Icons");
    // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
    // before a test loads it.
    std::ofstream(root + "/Icons/coin.png", std::ios::binary)
        << testsupport::EncodePng(testsupport::SolidPicture(8, 4, 250, 200, 20));
    // Begins with the first four bytes of a PNG signature and departs from it at the fifth, so a
    // check of the opening letters alone would take it for a picture.
    std::ofstream(root + "/Icons/broken.png", std::ios::binary) << "\x89PNG but not really";
    engine::Resources::SetRoot(root);
  }
  // Objects go first, so that no widget still holds a sprite or texture when the unused assets are
  // unloaded.
  void TearDown() override {
    engine::Scene::DestroyAll();
    engine::Resources::UnloadUnusedAssets();
  }
  std::string root;
};

// Guards against template fields being dropped on the way to the widgets, and a
// sprite named by a built-in resource path not being found and decoded.
TEST_F(UiTemplates, FieldsReachTheWidgets) {
  GameObject* go = engine::BuildPrefabNode(engine::ParsePrefabNode(R"({"name":"Coin","components":[
      {"type":"RectTransform","anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"anchoredPosition":[1,-2],"sizeDelta":[-3,4]},
      {"type":"Image","color":"#10203040","sprite":"Icons/coin","imageType":"Filled","fillMethod":"Vertical","fillOrigin":1,"fillAmount":0.25},
      {"type":"Text","text":"x3","fontSize":30,"color":"#FFFFFF","alignment":"LowerRight"},
      {"type":"RawImage","texture":"Icons/coin","uvRect":[0.5,0,0.5,1]}]})",
                                                                   "coin"),
                                           nullptr);
  auto* rt = go->GetComponent<engine::RectTransform>();
  // An assertion that stops the test, because the next line dereferences the optional layout.
  ASSERT_TRUE(rt->layout);
  EXPECT_EQ(*rt->layout, (engine::RectLayout{{0, 1}, {1, 1}, {1, -2}, {-3, 4}}));
  EXPECT_EQ(rt->pivot, (engine::Vector2{0.5f, 1}));
  auto* image = go->GetComponent<engine::Image>();
  EXPECT_EQ(engine::ColorText(image->color), "#10203040");
  EXPECT_EQ(image->type, engine::ImageType::Filled);
  EXPECT_EQ(image->fillMethod, engine::FillMethod::Vertical);
  EXPECT_EQ(image->fillOrigin, 1);
  // Exact comparison works here because 0.25 has an exact binary form.
  EXPECT_EQ(image->fillAmount, 0.25f);
  ASSERT_TRUE(image->sprite());
  EXPECT_EQ(image->mainTexture()->width(), 8);
  // The first byte is the red of the top-left pixel: 250 from the solid 250, 200, 20 picture,
  // which PNG keeps without loss.
  EXPECT_EQ(image->mainTexture()->pixels()[0], 250);
  auto* text = go->GetComponent<engine::Text>();
  EXPECT_EQ(text->fontSize, 30);
  EXPECT_EQ(text->alignment, engine::TextAnchor::LowerRight);
  auto* raw = go->GetComponent<engine::RawImage>();
  // Both widgets name the same path and must end up with one texture, not two decoded copies.
  EXPECT_EQ(raw->texture(), image->sprite()->texture());
  EXPECT_EQ(raw->uvRect, (engine::UVRect{0.5f, 0, 0.5f, 1}));
}

// Guards against bad fields being taken silently, or reported without naming the
// field, and against broken images or atlas rectangles being taken as pictures.
TEST_F(UiTemplates, BadFieldsAndImagesAreClearErrors) {
  // Each bad component is paired with the field its error must name. The quotes belong to the
  // match, so "vertical" is not satisfied by a longer field name that starts the same way.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"Image","color":"red"})", "\"color\""},
      {R"({"type":"Image","imageType":"Mosaic"})", "\"imageType\""},
      {R"({"type":"Text","alignment":"Middle"})", "\"alignment\""},
      {R"({"type":"Text","fontSize":0})", "\"fontSize\""},
      {R"({"type":"RectTransform","anchorMin":[0]})", "\"anchorMin\""},
      {R"({"type":"RawImage","uvRect":[0,0,"1",1]})", "\"uvRect\""},
      {R"({"type":"Image","fillOrigin":4})", "\"fillOrigin\""},
      {R"({"type":"Image","fillClockwise":1})", "\"fillClockwise\""},
      {R"({"type":"ScrollRect","vertical":"yes"})", "\"vertical\""},
      // Numbers beyond a float would lay out as infinite rectangles.
      {R"({"type":"ScrollRect","horizontalNormalizedPosition":1e39})", "\"horizontalNormalizedPosition\""},
      {R"({"type":"RectTransform","sizeDelta":[-1e39,0]})", "\"sizeDelta\""},
      {R"({"type":"CanvasScaler","matchWidthOrHeight":1e39})", "\"matchWidthOrHeight\""},
  };
  for (const auto& [component, field] : cases) {
    std::string json = std::string(R"({"name":"W","components":[)") + component + "]}";
    try {
      // Only parsing runs, so a bad field has to be caught before any object is built.
      engine::ParsePrefabNode(json, "bad");
      ADD_FAILURE() << component << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("failed to read prefab 'bad'"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(engine::Resources::LoadSprite("Icons/broken"), nullptr);
  engine::Texture2D texture(0, 0);
  EXPECT_THROW(engine::DecodeImageInto("GIF89a", "odd", texture), std::runtime_error);
  // A failed decode leaves the texture at its initial size of zero.
  EXPECT_EQ(texture.width(), 0);
  // A sprite line needs four numbers after its name; this one has three.
  EXPECT_THROW(engine::SpriteAtlas::Parse("fish 0 0 16\n", "harbor"), std::runtime_error);
  auto atlas = engine::SpriteAtlas::Parse("texture t\nfish 0 0 16 16\nrope 16 0 16 16\n", "harbor");
  EXPECT_EQ(atlas->spriteNames, (std::vector<std::string>{"fish", "rope"}));
  engine::Texture2D narrow(0, 0);
  narrow.SetPixels(20, 16, std::vector<std::uint8_t>(20 * 16 * 4));
  // The rope spans 16 to 32 across, past the texture's width of 20. The fish would fit, yet the
  // atlas as a whole is refused and hands out no sprite.
  EXPECT_THROW(atlas->SetTexture(&narrow), std::runtime_error);
  EXPECT_EQ(atlas->GetSprite("fish"), nullptr);
  // Rectangles whose far edge passes the largest int once lay inside by wrapping.
  for (const char* line : {"big 2147483647 0 1 1\n", "big 0 2147483647 1 1\n", "big 1 0 2147483647 1\n"}) {
    // Parsing accepts these lines, since the bounds are checked only against a texture: 2147483647
    // + 1 is one more than an int holds, and far beyond 20 x 16.
    auto huge = engine::SpriteAtlas::Parse(line, "harbor");
    EXPECT_THROW(huge->SetTexture(&narrow), std::runtime_error) << line;
  }
}

}  // namespace
