/*
 * Draws small UI scenes in software and compares the pixels with stored golden pictures. A scene
 * builder fills the global scene with a canvas and widgets, the fixture lays them out and renders
 * them, and the result is compared pixel by pixel or, on request, stored as the new golden
 * picture. Because the scene is global, it has to be emptied before the next one is built. Two
 * further tests check that the comparison notices deliberate mistakes and that rendering leaves
 * widgets as they were.
 */
#include "engine/ui/ui_renderer.h"
#include "app/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/assets/asset_types.h"
#include "engine/assets/prefab.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"
#include "support/png_image.h"

namespace {

using engine::GameObject;
using testsupport::Picture;

// The same size as the reference resolution in InstallerScene, so its scale is 225 / 225 = 1 and
// layout units are pixels there. Changing the size invalidates the golden pictures.
constexpr int kWidth = 400;
constexpr int kHeight = 225;
constexpr int kTolerance = 24;  // per channel: anti-aliased text edges may shift a little

// The installer screen at a reduced reference resolution, as the start-up lays it out.
std::string InstallerScene(const char* barAnchorMin = "[0.1, 0]") {
  // With the default anchor the bar runs from 0.1 * 400 = 40 to 0.9 * 400 = 360, so it is 320
  // pixels wide. Its fill is 4 smaller both ways, 316 x 14, and is half filled. The anchor is
  // spliced in as JSON text so that a test can misplace the bar and leave the rest alone.
  return std::string(R"({"name":"Canvas","components":["Canvas",
      {"type":"CanvasScaler","referenceResolution":[400,225],"matchWidthOrHeight":1}],
    "children":[{"name":"Installer","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
                                                 {"type":"Image","color":"#1B2838"}],
      "children":[
        {"name":"title","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],
                                        "anchoredPosition":[0,-20],"sizeDelta":[0,40]},
                                       {"type":"Text","text":"港口","fontSize":28,"color":"#F0E6C8","alignment":"MiddleCenter"}]},
        {"name":"progress","components":[{"type":"RectTransform","anchorMin":)") +
         barAnchorMin + R"(,"anchorMax":[0.9,0],"pivot":[0.5,0],
                                           "anchoredPosition":[0,60],"sizeDelta":[0,18]},
                                          {"type":"Image","color":"#333333"}],
          "children":[
            {"name":"Image","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[-4,-4]},
                                          {"type":"Image","color":"#3FA34D","imageType":"Filled","fillAmount":0.5}]},
            {"name":"Text","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
                                         {"type":"Text","text":"50%","fontSize":12,"color":"#FFFFFF","alignment":"MiddleCenter"}]}]},
        {"name":"hint","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,0],"pivot":[0.5,0],
                                       "anchoredPosition":[0,30],"sizeDelta":[-40,22]},
                                      {"type":"Text","text":"正在更新资源，请稍候","fontSize":14,"color":"#FFFFFF","alignment":"MiddleCenter"}]},
        {"name":"version","components":[{"type":"RectTransform","anchorMin":[1,0],"anchorMax":[1,0],"pivot":[1,0],
                                          "anchoredPosition":[-6,4],"sizeDelta":[120,16]},
                                         {"type":"Text","text":"1.0.0|1.0.1","fontSize":10,"color":"#AAAAAA","alignment":"LowerRight"}]}]}]})";
}

GameObject* Build(const std::string& json) {
  return engine::BuildPrefabNode(engine::ParsePrefabNode(json, "test"), nullptr);
}

// Has no CanvasScaler, so the sizes that the builders below give are plain pixels.
GameObject* Canvas() {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  return canvas;
}

// The layout is stored here and turned into a position and size by LayoutCanvases, so callers may
// still change the pivot after this returns. Left alone, the pivot is the centre.
GameObject* Box(GameObject* parent, const char* name, engine::RectLayout layout, engine::Color color) {
  GameObject* go = GameObject::Create(name, parent);
  go->AddComponent<engine::RectTransform>()->layout = layout;
  go->AddComponent<engine::Image>()->color = color;
  return go;
}

// A texture of four 16 x 16 squares side by side: red, green, blue, yellow.
engine::Texture2D* AtlasTexture() {
  // Made on first use and never deleted, because the static atlas in NoticeBoard keeps using it
  // from scene to scene.
  static engine::Texture2D* t = [] {
    auto* tex = new engine::Texture2D(0, 0);
    std::vector<std::uint8_t> px(64 * 16 * 4);
    const std::uint8_t colours[4][3] = {{220, 40, 40}, {40, 200, 60}, {40, 80, 220}, {230, 210, 40}};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) {
        // Four bytes per pixel, row by row. For x = 17, y = 1 the offset is (64 + 17) * 4 = 324,
        // and 17 / 16 = 1 picks green.
        std::uint8_t* p = &px[(y * 64 + x) * 4];
        const std::uint8_t* c = colours[x / 16];
        // A white edge one pixel wide around each square makes a sprite rectangle that is off by a
        // single pixel show up in the picture.
        bool ring = x % 16 == 0 || x % 16 == 15 || y == 0 || y == 15;
        p[0] = ring ? 255 : c[0];
        p[1] = ring ? 255 : c[1];
        p[2] = ring ? 255 : c[2];
        p[3] = 255;
      }
    tex->SetPixels(64, 16, std::move(px));
    return tex;
  }();
  return t;
}

void NoticeBoard() {
  Build(R"({"name":"Canvas","components":["Canvas"],"children":[
    {"name":"NoticeBoard","components":[{"type":"RectTransform","anchorMin":[0.5,0.5],"anchorMax":[0.5,0.5],"sizeDelta":[300,180]},
                                        {"type":"Image","color":"#6B4A2B"}],
     "children":[
       {"name":"Heading","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],
                                         "anchoredPosition":[0,-8],"sizeDelta":[-16,30]},
                                        {"type":"Text","text":"harbor notice board","fontSize":18,"color":"#FFF4D6","alignment":"UpperCenter"}]},
       {"name":"Icons","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,0],"pivot":[0.5,0],
                                       "anchoredPosition":[0,16],"sizeDelta":[-16,64]}]}]}]})");
  // Kept for the whole run, since the grayscale scene builds this board again after the first one
  // was destroyed. Each line after the texture name gives a sprite's name, x, y, width and height.
  static engine::SpriteAtlas* atlas = [] {
    auto a = engine::SpriteAtlas::Parse(
        "texture harbor_atlas\nfish 0 0 16 16\nrope 16 0 16 16\nanchor 32 0 16 16\nsun 48 0 16 16\n", "harbor");
    a->SetTexture(AtlasTexture());
    return a.release();
  }();
  // The lookup goes by path from the root, so it has to follow Build.
  GameObject* icons = GameObject::Find("Canvas/NoticeBoard/Icons");
  const char* names[] = {"fish", "rope", "anchor", "sun"};
  for (int i = 0; i < 4; ++i) {
    // The icons start at 24, 90, 156 and 222, which leaves gaps of 10. The last ends at 278,
    // inside the parent's width of 300 - 16 = 284. These offsets count from the left edge because
    // the pivot is set to the lower left corner below.
    GameObject* icon = Box(icons, names[i], {{0, 0}, {0, 0}, {24.0f + i * 66, 0}, {56, 56}}, {1, 1, 1, 1});
    icon->GetComponent<engine::RectTransform>()->pivot = {0, 0};
    icon->GetComponent<engine::Image>()->set_sprite(atlas->GetSprite(names[i]));
  }
}

// Three pages of 200 pixels in a view of one page, turned to the second; the pages
// stretch beyond the view, so only the clip keeps the others out.
void ScrollView(bool withScrollView) {
  GameObject* canvas = Canvas();
  GameObject* view = Box(canvas, "View", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 120}}, {0.2f, 0.2f, 0.2f, 1});
  if (withScrollView) {
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->contentWidth = 600;
    scroll->viewportWidth = 200;
    // Half of the scrollable 600 - 200 = 400 pixels moves the content left by 200, exactly one
    // page.
    scroll->set_horizontalNormalizedPosition(0.5f);
  }
  const engine::Color colours[] = {{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.7f, 0.3f, 1}, {0.2f, 0.3f, 0.8f, 1}};
  for (int i = 0; i < 3; ++i) {
    // Without the scroll view nothing moves the pages, so the 200 pixels are taken off here.
    // Either way they end up at -190, 10 and 210 from the view's left edge, and the clip is the
    // one thing that differs between the two pictures.
    float x = 10.0f + i * 200 - (withScrollView ? 0.0f : 200.0f);
    GameObject* page = Box(view, "Page", {{0, 0}, {0, 1}, {x, 0}, {180, -20}}, colours[i]);
    page->GetComponent<engine::RectTransform>()->pivot = {0, 0.5f};
  }
}

// Covers an empty, a half and a full bar. The rows are 30 high with centres 50, 110 and 170 below
// the top edge, so they do not touch, and each bar is 294 x 24 inside its 300 x 30 back.
void FilledImages() {
  GameObject* canvas = Canvas();
  const float fills[] = {0, 0.5f, 1};
  for (int i = 0; i < 3; ++i) {
    GameObject* back =
        Box(canvas, "Back", {{0.5f, 1}, {0.5f, 1}, {0, -50.0f - i * 60}, {300, 30}}, {0.3f, 0.3f, 0.3f, 1});
    GameObject* bar = Box(back, "Bar", {{0, 0}, {1, 1}, {0, 0}, {-6, -6}}, {0.9f, 0.6f, 0.1f, 1});
    auto* image = bar->GetComponent<engine::Image>();
    image->type = engine::ImageType::Filled;
    image->fillAmount = fills[i];
  }
}

// The same board as the notice_board scene plus a camera with the effect, so the two golden
// pictures show what the effect alone does.
void GreyNoticeBoard() {
  NoticeBoard();
  GameObject* camera = GameObject::Create("Camera");
  camera->AddComponent<engine::Camera>();
  camera->AddComponent<engine::Grayscale>();
}

class UiRendering : public ::testing::Test {
 protected:
  app::World world_;  // first: the run state is fresh before the other members are made
  void TearDown() override { engine::Scene::DestroyAll(); }

  // Layout has to run first, as it gives the widgets the positions and sizes that are drawn. The
  // pixels are copied, so the picture does not depend on the renderer's buffer afterwards.
  Picture Render() {
    engine::LayoutCanvases({kWidth, kHeight});
    renderer.Render();
    Picture p{kWidth, kHeight, {}};
    p.rgba.assign(renderer.pixels(), renderer.pixels() + kWidth * kHeight * 4);
    return p;
  }

  // The number of pixels that differ from the golden picture beyond the tolerance;
  // with CONCH_UPDATE_GOLDEN set, writes the golden picture instead.
  int Differences(const Picture& got, const std::string& name) {
    const std::string path = std::string(CONCH_SOURCE_DIR) + "/tests/engine/ui/golden/" + name + ".png";
    // Returning 0 lets a golden test pass while it writes its picture.
    if (std::getenv("CONCH_UPDATE_GOLDEN")) {
      EXPECT_TRUE(testsupport::WritePng(path, got));
      return 0;
    }
    Picture want = testsupport::ReadPng(path);
    // A different size counts as every pixel differing, 90,000 for a full picture. It also keeps
    // the loop below, which runs over the size of one picture, within the other.
    if (want.width != got.width || want.height != got.height) return got.width * got.height;
    int differing = 0;
    // Alpha is not compared. A pixel counts once however many of its channels are off: 100 against
    // 124 passes, 100 against 125 does not.
    for (std::size_t i = 0; i < got.rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        if (std::abs(got.rgba[i + c] - want.rgba[i + c]) > kTolerance) {
          ++differing;
          break;
        }
    // Tests that expect a difference also leave a picture here, under the golden name they compare
    // with.
    if (differing) testsupport::WritePng(std::string(CONCH_TEST_TMP) + "/" + name + ".got.png", got);
    return differing;
  }

  // Declared after world_, so it is made after it and destroyed before it.
  engine::UiRenderer renderer{kWidth, kHeight, CONCH_UI_FONT};
};

// Guards against each kind of widget drawing wrongly: the installer's bar, texts and
// Chinese hint; atlas sprites cut from the wrong rectangle; a scroll view on the
// wrong page or unclipped; fills cut at the wrong share; the grey effect missing.
TEST_F(UiRendering, GoldenPictures) {
  // Differences writes its pictures here.
  std::filesystem::create_directories(CONCH_TEST_TMP);
  const std::pair<const char*, std::function<void()>> scenes[] = {
      {"installer_half", [] { Build(InstallerScene()); }},
      {"notice_board", NoticeBoard},
      {"scroll_second_page", [] { ScrollView(true); }},
      {"filled_images", FilledImages},
      {"grayscale", GreyNoticeBoard},
  };
  for (const auto& [name, build] : scenes) {
    build();
    EXPECT_EQ(Differences(Render(), name), 0) << name << " (picture left in " << CONCH_TEST_TMP << ")";
    // TearDown runs once per test, not per scene, so without this the next scene would be drawn
    // together with this one.
    engine::Scene::DestroyAll();
  }
}

// Guards against a comparison too lax to see a fault: a bar anchored wrongly, or a
// scroll view's pages drawn without the clip, must not pass for the golden picture.
TEST_F(UiRendering, WrongAnchorOrMissingClipFailsTheComparison) {
  // In update mode Differences would store the wrong pictures below as golden ones and return 0.
  if (std::getenv("CONCH_UPDATE_GOLDEN")) GTEST_SKIP();
  // The bar now starts at 0.3 * 400 = 120 instead of 40, and its fill narrows from 316 to 236
  // pixels. The bar's #333333 is at most 0x33 - 0x1B = 24 away from the background, just within
  // the tolerance, so the count has to come from the green fill and the text.
  Build(InstallerScene("[0.3, 0]"));
  EXPECT_GT(Differences(Render(), "installer_half"), 100);
  engine::Scene::DestroyAll();
  ScrollView(false);
  EXPECT_GT(Differences(Render(), "scroll_second_page"), 100);
}

// Guards against the renderer changing the widgets it reads.
TEST_F(UiRendering, ReadsWidgetsWithoutChangingThem) {
  Build(InstallerScene());
  engine::LayoutCanvases({kWidth, kHeight});
  auto* fill = GameObject::Find("Canvas/Installer/progress/Image")->GetComponent<engine::Image>();
  auto* rt = fill->gameObject()->GetComponent<engine::RectTransform>();
  // Taken after layout, which itself sets both values.
  const engine::Vector2 position = rt->position, size = rt->size;
  // Calls the renderer directly, because the fixture's Render would lay out again and could hide a
  // change to the rectangle. The second pass starts from whatever the first one left behind.
  renderer.Render();
  renderer.Render();
  EXPECT_EQ(fill->fillAmount, 0.5f);
  EXPECT_EQ(rt->position, position);
  EXPECT_EQ(rt->size, size);
}

}  // namespace
