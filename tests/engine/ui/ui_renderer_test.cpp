#include "engine/ui/ui_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "engine/assets/asset_types.h"
#include "engine/bundles/prefab.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/core/scene.h"
#include "engine/ui/font_set.h"
#include "engine/ui/layout.h"
#include "engine/ui/raw_image.h"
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

// A 12 x 12 frame: a 4-pixel red ring with white corners around a blue middle.
engine::Texture2D* FrameTexture() {
  static engine::Texture2D* t = [] {
    auto* tex = new engine::Texture2D(0, 0);
    std::vector<std::uint8_t> px(12 * 12 * 4);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        std::uint8_t* p = &px[(y * 12 + x) * 4];
        const bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
        const std::uint8_t c[3] = {static_cast<std::uint8_t>(edgeX && edgeY   ? 255
                                                             : edgeX || edgeY ? 200
                                                                              : 30),
                                   static_cast<std::uint8_t>(edgeX && edgeY ? 255 : 30),
                                   static_cast<std::uint8_t>(edgeX && edgeY   ? 255
                                                             : edgeX || edgeY ? 30
                                                                              : 200)};
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
      }
    tex->SetPixels(12, 12, std::move(px));
    return tex;
  }();
  return t;
}

engine::Image* SpriteBox(GameObject* parent, engine::RectLayout layout, engine::Sprite* sprite,
                         engine::ImageType type) {
  GameObject* go = Box(parent, "Sprite", layout, {1, 1, 1, 1});
  auto* image = go->GetComponent<engine::Image>();
  image->set_sprite(sprite);
  image->type = type;
  return image;
}

// A frame sliced over wide, tall and too-small rectangles, beside it stretched.
void SlicedImages() {
  static engine::Sprite* frame = [] {
    auto* s = new engine::Sprite(FrameTexture(), {0, 0, 12, 12});
    s->border = {4, 4, 4, 4};
    return s;
  }();
  GameObject* canvas = Canvas();
  canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {400, 225};
  SpriteBox(canvas, {{0, 1}, {0, 1}, {110, -50}, {200, 60}}, frame, engine::ImageType::Sliced);
  SpriteBox(canvas, {{0, 1}, {0, 1}, {40, -150}, {40, 120}}, frame, engine::ImageType::Sliced);
  SpriteBox(canvas, {{0, 1}, {0, 1}, {100, -150}, {6, 6}}, frame, engine::ImageType::Sliced);
  SpriteBox(canvas, {{0, 1}, {0, 1}, {300, -130}, {120, 80}}, frame, engine::ImageType::Simple);
}

// The atlas's fish repeated at its size over a strip, and over a square that ends mid-tile.
void TiledImages() {
  static engine::Sprite* fish = new engine::Sprite(AtlasTexture(), {0, 0, 16, 16});
  static engine::Sprite* rope = new engine::Sprite(AtlasTexture(), {16, 0, 16, 16});
  GameObject* canvas = Canvas();
  canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {400, 225};
  SpriteBox(canvas, {{0, 1}, {0, 1}, {200, -40}, {320, 32}}, fish, engine::ImageType::Tiled);
  SpriteBox(canvas, {{0, 1}, {0, 1}, {200, -140}, {100, 100}}, rope, engine::ImageType::Tiled);
}

// Radial fills: quarter, half and whole turns from each kind of origin, both ways.
void RadialFills() {
  GameObject* canvas = Canvas();
  canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {400, 225};
  const struct {
    engine::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
  } fills[] = {
      {engine::FillMethod::Radial90, 0, true, 0.5f},   {engine::FillMethod::Radial90, 2, false, 0.75f},
      {engine::FillMethod::Radial180, 0, true, 0.5f},  {engine::FillMethod::Radial180, 1, false, 0.3f},
      {engine::FillMethod::Radial360, 0, true, 0.25f}, {engine::FillMethod::Radial360, 2, false, 0.6f},
      {engine::FillMethod::Radial360, 1, true, 0.9f},  {engine::FillMethod::Radial180, 3, true, 1.0f},
  };
  for (int i = 0; i < 8; ++i) {
    GameObject* back = Box(canvas, "Back", {{0, 1}, {0, 1}, {55.0f + (i % 4) * 95, -60.0f - (i / 4) * 105}, {80, 80}},
                           {0.25f, 0.25f, 0.25f, 1});
    GameObject* go = Box(back, "Fill", {{0, 0}, {1, 1}, {0, 0}, {0, 0}}, {0.95f, 0.7f, 0.2f, 1});
    auto* image = go->GetComponent<engine::Image>();
    image->type = engine::ImageType::Filled;
    image->fillMethod = fills[i].method;
    image->fillOrigin = fills[i].origin;
    image->fillClockwise = fills[i].clockwise;
    image->fillAmount = fills[i].amount;
  }
}

// A vertical view of three rows turned to the middle one, and a two-way view of a
// 3 x 3 grid turned to its lower right.
void VerticalScrollViews() {
  GameObject* canvas = Canvas();
  canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {400, 225};
  const engine::Color colours[] = {{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.7f, 0.3f, 1}, {0.2f, 0.3f, 0.8f, 1}};
  GameObject* list = Box(canvas, "List", {{0, 0.5f}, {0, 0.5f}, {100, 0}, {160, 100}}, {0.2f, 0.2f, 0.2f, 1});
  auto* scroll = list->AddComponent<engine::ScrollRect>();
  scroll->horizontal = false;
  scroll->vertical = true;
  scroll->contentHeight = 300;
  scroll->viewportHeight = 100;
  scroll->set_verticalNormalizedPosition(0.5f);
  for (int i = 0; i < 3; ++i) {
    GameObject* row = Box(list, "Row", {{0, 1}, {1, 1}, {0, -5.0f - i * 100}, {-20, 90}}, colours[i]);
    row->GetComponent<engine::RectTransform>()->pivot = {0.5f, 1};
  }
  GameObject* grid = Box(canvas, "Grid", {{1, 0.5f}, {1, 0.5f}, {-110, 0}, {150, 150}}, {0.2f, 0.2f, 0.2f, 1});
  auto* both = grid->AddComponent<engine::ScrollRect>();
  both->vertical = true;
  both->contentWidth = both->contentHeight = 300;
  both->viewportWidth = both->viewportHeight = 150;
  both->set_horizontalNormalizedPosition(1);
  both->set_verticalNormalizedPosition(0);
  for (int i = 0; i < 9; ++i) {
    GameObject* cell = Box(grid, "Cell", {{0, 1}, {0, 1}, {5.0f + (i % 3) * 100, -5.0f - (i / 3) * 100}, {90, 90}},
                           colours[(i + i / 3) % 3]);
    cell->GetComponent<engine::RectTransform>()->pivot = {0, 1};
  }
}

void StyledText() {
  GameObject* canvas = Canvas();
  canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {400, 225};
  GameObject* go = Box(canvas, "Note", {{0, 0}, {1, 1}, {0, 0}, {-20, -20}}, {0.1f, 0.15f, 0.2f, 1});
  GameObject* label = GameObject::Create("Label", go);
  label->AddComponent<engine::RectTransform>()->layout = engine::RectLayout{{0, 0}, {1, 1}, {0, 0}, {-10, -10}};
  auto* text = label->AddComponent<engine::Text>();
  text->fontSize = 16;
  text->color = {1, 1, 1, 1};
  text->text =
      "<color=#FF5050>港口</color> notice: <b>bold</b> and <size=28>big</size>\r\n"
      "a\ttab\tstops\r\n<color=#50FF5080>half green</color> \xE2\x98\x83 \xEE\x80\x80\n"
      "a long line that wraps within the rectangle, 然后中文也会在边界处换行而不越界";
}

Picture RenderAt(engine::UiRenderer& r);

class UiRendering : public ::testing::Test {
 protected:
  engine::RunStateScope run_;  // first: the run state is fresh before the other members are made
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

  engine::UiRenderer renderer{kWidth, kHeight, CONCH_UI_FONT, CONCH_UI_FALLBACK_FONT};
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

// Guards against the newer widgets drawing wrongly, at two screen sizes: slices that
// stretch their corners or ignore a small rectangle, tiles that stretch, radial
// fills from the wrong origin or the wrong way, vertical and two-way scroll views
// on the wrong page or unclipped, and styled text.
TEST_F(UiRendering, GoldenPicturesOfNewerWidgets) {
  std::filesystem::create_directories(CONCH_TEST_TMP);
  const std::pair<const char*, std::function<void()>> scenes[] = {
      {"sliced", SlicedImages},    {"tiled", TiledImages},
      {"radial", RadialFills},     {"vertical_scroll", VerticalScrollViews},
      {"styled_text", StyledText},
  };
  engine::UiRenderer portrait(240, 320, CONCH_UI_FONT, CONCH_UI_FALLBACK_FONT);
  for (const auto& [name, build] : scenes) {
    build();
    EXPECT_EQ(Differences(Render(), name), 0) << name << " (picture left in " << CONCH_TEST_TMP << ")";
    EXPECT_EQ(Differences(RenderAt(portrait), std::string(name) + "_portrait"), 0) << name << " portrait";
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

// A picture drawn at another screen size.
Picture RenderAt(engine::UiRenderer& r) {
  engine::LayoutCanvases({static_cast<float>(r.width()), static_cast<float>(r.height())});
  r.Render();
  return {r.width(), r.height(), std::vector<std::uint8_t>(r.pixels(), r.pixels() + r.width() * r.height() * 4)};
}

std::vector<int> Rgb(const Picture& p, int x, int y) {
  const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
  return {px[0], px[1], px[2]};
}

// Guards against rectangles that are not finite crashing the renderer or blanking
// the canvas: sizes and positions of NaN or infinity, in a scroll view and out,
// and a scaler's match of NaN.
TEST_F(UiRendering, NonFiniteRectanglesDrawNothingAndCrashNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(GameObject* view, GameObject* page)> spoil;
    int probeX = 104;  // beside the pages, in the view
  } cases[] = {
      {"scroll position NaN",
       [&](GameObject* v, GameObject*) {
         v->GetComponent<engine::ScrollRect>()->set_horizontalNormalizedPosition(nan);
       }},
      {"scroll position infinite",
       [&](GameObject* v, GameObject*) {
         v->GetComponent<engine::ScrollRect>()->set_horizontalNormalizedPosition(inf);
       }},
      {"scroll position 1e30",
       [&](GameObject* v, GameObject*) {
         v->GetComponent<engine::ScrollRect>()->set_horizontalNormalizedPosition(1e30f);
       }},
      {"width NaN",
       [&](GameObject*, GameObject* p) { p->GetComponent<engine::RectTransform>()->layout->sizeDelta.x = nan; }},
      {"width infinite",
       [&](GameObject*, GameObject* p) { p->GetComponent<engine::RectTransform>()->layout->sizeDelta.x = inf; }},
      {"position minus infinity",
       [&](GameObject*, GameObject* p) {
         p->GetComponent<engine::RectTransform>()->layout->anchoredPosition = {-inf, -inf};
       }},
      {"view width NaN",
       [&](GameObject* v, GameObject*) {
         v->GetComponent<engine::RectTransform>()->layout->sizeDelta = {nan, nan};
       }},
      {"match NaN",
       [&](GameObject* v, GameObject*) { v->parent()->AddComponent<engine::CanvasScaler>()->matchWidthOrHeight = nan; },
       171},  // scaled to the width: the view is 60 pixels wide
      {"text in a NaN rectangle",
       [&](GameObject*, GameObject* p) {
         p->AddComponent<engine::Text>()->text = "港口";
         p->GetComponent<engine::RectTransform>()->layout->sizeDelta = {nan, 20};
       }},
  };
  for (const Case& c : cases) {
    ScrollView(true);
    GameObject* view = GameObject::Find("Canvas/View");
    c.spoil(view, view->children()[0].get());
    const Picture p = Render();
    // The view's own background still draws beside the pages (unless its own rectangle is spoilt).
    if (std::string(c.what) != "view width NaN") {
      EXPECT_EQ(Rgb(p, c.probeX, 112), (std::vector<int>{51, 51, 51})) << c.what;
    }
    engine::Scene::DestroyAll();
  }
}

// Guards against truncated edges: tiles that abut on fractional pixels leave seams
// of the background between them, and a full-width strip misses its last column.
TEST_F(UiRendering, AbuttingTilesLeaveNoSeam) {
  for (auto [w, h] : {std::pair{1334, 750}, std::pair{2340, 1080}}) {
    GameObject* canvas = Canvas();
    canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {1280, 720};
    Box(canvas, "Back", {{0, 0}, {1, 1}, {0, 0}, {0, 0}}, {0, 0, 1, 1});
    for (int i = 0; i < 7; ++i)
      Box(canvas, "Tile", {{i / 7.0f, 0.25f}, {(i + 1) / 7.0f, 0.75f}, {0, 0}, {0, 0}}, {1, i % 2 ? 1.0f : 0.0f, 0, 1});
    Box(canvas, "Strip", {{0, 0}, {1, 0.1f}, {0, 0}, {0, 0}}, {0, 1, 0, 1});
    engine::UiRenderer big(w, h, CONCH_UI_FONT);
    const Picture p = RenderAt(big);
    int seams = 0;
    for (int x = 0; x < w; ++x) seams += Rgb(p, x, h / 2)[2] == 255;
    EXPECT_EQ(seams, 0) << w << "x" << h;
    EXPECT_EQ(Rgb(p, w - 1, h - 2), (std::vector<int>{0, 255, 0})) << w << "x" << h;
    EXPECT_EQ(Rgb(p, 0, h - 2), (std::vector<int>{0, 255, 0})) << w << "x" << h;
    engine::Scene::DestroyAll();
  }
}

// Guards against UV rectangles outside 0..1 drawing nothing: they repeat the
// texture, so the atlas's colours come round again.
TEST_F(UiRendering, RawImageUVOutsideOneRepeats) {
  struct Case {
    engine::UVRect uv;
    // The colour index (0 red, 1 green, 2 blue, 3 yellow) at the middle of each quarter.
    int quarters[4];
  } cases[] = {
      {{0, 0, 2, 1}, {0, 2, 0, 2}},       // twice across
      {{0.5f, 0, 1, 1}, {2, 3, 0, 1}},    // from the middle round to it
      {{-0.25f, 0, 1, 1}, {3, 0, 1, 2}},  // starts a quarter before the left edge
      {{0, 0, 1, 2}, {0, 1, 2, 3}},       // twice up
  };
  const int colours[4][3] = {{220, 40, 40}, {40, 200, 60}, {40, 80, 220}, {230, 210, 40}};
  for (const Case& c : cases) {
    GameObject* canvas = Canvas();
    GameObject* go = GameObject::Create("Raw", canvas);
    go->AddComponent<engine::RectTransform>()->layout =
        engine::RectLayout{{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {256, 64}};
    auto* raw = go->AddComponent<engine::RawImage>();
    raw->set_texture(AtlasTexture());
    raw->uvRect = c.uv;
    const Picture p = Render();
    for (int q = 0; q < 4; ++q) {
      const int* want = colours[c.quarters[q]];
      // Avoid the white rings of each square: sample a quarter of a square in.
      const int x = 72 + q * 64 + 8, y = 112 - 8;
      EXPECT_EQ(Rgb(p, x + 8, y), (std::vector<int>{want[0], want[1], want[2]}))
          << "uv " << c.uv.x << "," << c.uv.y << "," << c.uv.width << "," << c.uv.height << " quarter " << q;
    }
    engine::Scene::DestroyAll();
  }
}

int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Guards against caches that grow with every text rebuilt, every texture shown
// and unloaded, and every font size drawn (and a file opened per size): 3,000
// frames of churn keep what the renderer holds, and its open files, bounded.
TEST_F(UiRendering, ChurnOfTextsTexturesAndSizesStaysBounded) {
  GameObject* canvas = Canvas();
  GameObject* tween = Box(canvas, "Tween", {{0, 0}, {1, 1}, {0, 0}, {0, 0}}, {0, 0, 0, 0});
  auto* tweened = tween->AddComponent<engine::Text>();
  tweened->text = "Ab港";
  Render();
  const int files = OpenFiles();
  std::size_t mostGlyphBytes = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    GameObject* rows = GameObject::Create("Rows", canvas);
    for (int i = 0; i < 20; ++i) {
      GameObject* row = Box(rows, "Row", {{0, 1}, {1, 1}, {0, -10.0f * i}, {0, 10}}, {0, 0, 0, 0});
      row->AddComponent<engine::Text>()->text = "row " + std::to_string(i) + " of frame " + std::to_string(frame);
    }
    engine::Texture2D texture(0, 0);  // a picture shown for one frame, then unloaded
    texture.SetPixels(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 200));
    GameObject* shown = GameObject::Create("Shown", rows);
    shown->AddComponent<engine::RectTransform>()->layout = engine::RectLayout{{0, 0}, {0, 0}, {40, 40}, {64, 64}};
    shown->AddComponent<engine::RawImage>()->set_texture(&texture);
    tweened->fontSize = 1 + frame % 512;
    Render();
    mostGlyphBytes = std::max(mostGlyphBytes, renderer.glyphBytes());
    GameObject::DestroyImmediate(rows);
  }
  Render();
  EXPECT_LE(renderer.keptTexts(), 1u);
  EXPECT_LE(renderer.keptTextures(), 1u);
  EXPECT_LE(mostGlyphBytes, engine::FontSet::kBudget + (8u << 20));
  EXPECT_EQ(OpenFiles(), files);
}

// Guards against glyph memory growing with the length of a text rather than with
// what is shown: 3,000 different characters at a large size, of which a few fit.
TEST_F(UiRendering, LongTextsInkOnlyTheGlyphsShown) {
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) {  // three bytes of UTF-8 each
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  GameObject* canvas = Canvas();
  GameObject* go = GameObject::Create("Wall", canvas);
  go->AddComponent<engine::RectTransform>()->layout = engine::RectLayout{{0, 0}, {1, 1}, {0, 0}, {0, 0}};
  auto* t = go->AddComponent<engine::Text>();
  t->text = text;
  t->fontSize = 96;
  Render();
  EXPECT_LT(renderer.glyphBytes(), 2u << 20);  // each glyph's bitmap is some 9 KB
}

// A text over a 400 x 60 strip at the top of the picture, in white.
void Caption(const std::string& text, engine::Color colour = {1, 1, 1, 1}) {
  GameObject* canvas = Canvas();
  GameObject* go = GameObject::Create("Caption", canvas);
  go->AddComponent<engine::RectTransform>()->layout = engine::RectLayout{{0, 1}, {1, 1}, {0, -40}, {0, 80}};
  auto* t = go->AddComponent<engine::Text>();
  t->text = text;
  t->fontSize = 20;
  t->color = colour;
}

// Guards against CRLF taken as two breaks, tabs drawn as boxes or spaces, tags
// drawn as text or ignored, and characters missing from the font drawn as nothing.
TEST_F(UiRendering, TextBreaksTabsTagsAndMissingCharacters) {
  auto picture = [&](const std::string& text, engine::Color colour = {1, 1, 1, 1}) {
    Caption(text, colour);
    Picture p = Render();
    engine::Scene::DestroyAll();
    return p.rgba;
  };
  auto lit = [](const std::vector<std::uint8_t>& p, int channel) {
    int n = 0;
    for (std::size_t i = 0; i < p.size(); i += 4) n += p[i + channel] > 128;
    return n;
  };
  EXPECT_EQ(picture("harbor\r\nnotice"), picture("harbor\nnotice"));
  EXPECT_NE(picture("harbor\r\nnotice"), picture("harbor\n\nnotice"));
  EXPECT_EQ(picture("ab\rcd"), picture("ab\ncd"));
  // Tab stops every four spaces.
  EXPECT_EQ(picture("\tb"), picture("    b"));
  EXPECT_EQ(picture("\t\tb"), picture("        b"));
  // Tags style the text and are not drawn.
  EXPECT_EQ(picture("<color=#FF0000>harbor</color>"), picture("harbor", {1, 0, 0, 1}));
  EXPECT_EQ(picture("<color=#00FF00FF>harbor</color> notice"), picture("<color=#00ff00>harbor</color> notice"));
  const auto mixed = picture("<color=#FF0000>red</color> white");
  EXPECT_GT(lit(mixed, 0), lit(picture("red", {1, 0, 0, 1}), 0));  // white glyphs light red too
  EXPECT_GT(lit(mixed, 1), 0);
  EXPECT_NE(picture("<b>harbor</b>"), picture("harbor"));
  EXPECT_GT(lit(picture("<b>harbor</b>"), 0), lit(picture("harbor"), 0));
  EXPECT_GT(lit(picture("<size=40>harbor</size>"), 0), lit(picture("harbor"), 0) * 2);
  EXPECT_EQ(picture("<size=40>harbor"), picture("<size=40>harbor</size>"));  // unclosed: to the end
  EXPECT_NE(picture("<sparkle>harbor</sparkle>"), picture("harbor"));        // not a tag: drawn
  EXPECT_NE(picture("</b>harbor"), picture("harbor"));                       // closes nothing: drawn
  EXPECT_NE(picture("<color=red>harbor</color>"), picture("harbor"));        // no colour: drawn
  // A character in neither font is a box; one the main font lacks comes from the fallback.
  EXPECT_GT(lit(picture("\xEE\x80\x80"), 0), 20);  // U+E000, private use
  EXPECT_GT(lit(picture("\xE2\x98\x83"), 0), 10);  // U+2603, the snowman
}

}  // namespace
