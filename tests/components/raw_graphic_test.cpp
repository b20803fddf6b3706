#include "components/raw_graphic.h"

#include "component_fixture.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/canvas_update.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_renderer.h"

namespace components::testing {
namespace {

using engine::CanvasUpdate;
using engine::Vector2;
using engine::Vector3;

class RawGraphicTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    graphic = engine::GameObject::Create("Quad")->AddComponent<RawGraphic>();
    renderer = graphic->canvasRenderer();
    ASSERT_EQ(Run("g = GameObject.Find('Quad'):GetComponent(RawGraphic)"), "");
  }
  RawGraphic* graphic = nullptr;
  engine::CanvasRenderer* renderer = nullptr;
};

// Guards against a wrong quad made at wake: positions, texture coordinates, triangles.
TEST_F(RawGraphicTest, WakeBuildsTheQuad) {
  engine::Mesh* mesh = graphic->mesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertices(),
            (std::vector<Vector3>{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}}));
  EXPECT_EQ(mesh->uv(), (std::vector<Vector2>{{0, 0}, {1, 1}, {1, 0}, {0, 1}}));
  EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2, 1, 0, 3}));
  EXPECT_TRUE(renderer->hasMesh());
  EXPECT_EQ(renderer->uv(), mesh->uv());
  EXPECT_EQ(Eval("g.mesh.vertexCount .. ' ' .. g.mainTexture.name"), "4 white");
}

// Guards against texture-coordinate changes not reaching the renderer at the
// pre-render rebuild, reaching it at other stages or when culled, or vertex changes leaking in.
TEST_F(RawGraphicTest, RebuildCopiesUVsAtPreRenderUnlessCulled) {
  ASSERT_EQ(Run("g.uv = {Vector2(0, 0), Vector2(0.5, 0.5), Vector2(0.5, 0), Vector2(0, 0.5)}"), "");
  ASSERT_EQ(Run("g.vertices = {Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}"), "");
  struct Case {
    CanvasUpdate stage;
    bool cull;
    bool copied;
  };
  const Case cases[] = {{CanvasUpdate::Layout, false, false},
                        {CanvasUpdate::LatePreRender, false, false},
                        {CanvasUpdate::PreRender, true, false},
                        {CanvasUpdate::PreRender, false, true}};
  for (const Case& c : cases) {
    renderer->cull = c.cull;
    graphic->Rebuild(c.stage);
    EXPECT_EQ(renderer->uv()[1] == (Vector2{0.5f, 0.5f}), c.copied) << static_cast<int>(c.stage) << " cull " << c.cull;
  }
  EXPECT_EQ(graphic->mesh()->vertices()[1], (Vector3{0.5f, 0.5f, 0}));  // the vertices stay as made at wake
  // The canvas rebuild runs the same step for graphics marked dirty.
  ASSERT_EQ(Run("g.uv = {Vector2(1, 1), Vector2(1, 1), Vector2(1, 1), Vector2(1, 1)}"), "");
  graphic->SetVerticesDirty();
  engine::CanvasUpdateRegistry::PerformUpdate();
  EXPECT_EQ(renderer->uv()[0], (Vector2{1, 1}));
}

// Guards against arrays of another length or content being accepted, or a rejected
// write changing anything.
TEST_F(RawGraphicTest, VertexAndUVWritesCheckTheirLength) {
  const char* bad[] = {
      "g.uv = {Vector2(0, 0), Vector2(1, 1), Vector2(1, 0)}",
      "g.uv = {Vector2(0, 0), Vector2(1, 1), Vector2(1, 0), Vector2(0, 1), Vector2(2, 2)}",
      "g.uv = {}",
      "g.uv = {Vector2(0, 0), 'x', Vector2(1, 0), Vector2(0, 1)}",
      "g.uv = 7",
      "g.vertices = {Vector3(0, 0, 0)}",
      "g.vertices = {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0), {x = 1, y = 2, z = 'z'}}",
  };
  for (const char* code : bad) EXPECT_NE(Run(code), "") << code;
  EXPECT_EQ(graphic->uv[3], (Vector2{0, 1}));
  EXPECT_EQ(graphic->vertices[3], (Vector3{-0.5f, 0.5f, 0}));
  EXPECT_EQ(Run("g.uv = {{x = 0, y = 0}, Vector2(1, 1), Vector2(1, 0), Vector3(0, 1, 5)}"),
            "");  // plain and wider vectors read as 2-vectors
  EXPECT_EQ(Eval("g.uv[4]"), "(0.00, 1.00)");
}

// Guards against a missing mesh crashing or flooding the log, and a foreign mesh of
// the wrong size being drawn.
TEST_F(RawGraphicTest, MissingOrWrongMeshIsHandled) {
  ASSERT_EQ(Run("g.mesh = nil"), "");
  graphic->UpdateMesh();
  graphic->Rebuild(CanvasUpdate::PreRender);
  EXPECT_EQ(Logged("RawGraphic has no mesh, drawing skipped: 'Quad'"), 1);
  engine::Mesh triangle;
  const Vector3 three[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  triangle.SetVertices(three);
  graphic->set_mesh(&triangle);
  EXPECT_THROW(graphic->UpdateMesh(), std::invalid_argument);
  graphic->set_mesh(nullptr);
}

// Guards against mainTexture not falling back to white when the texture is unset or destroyed.
TEST_F(RawGraphicTest, MainTextureFallsBackToWhite) {
  auto texture = std::make_unique<engine::Texture2D>(64, 32);
  graphic->set_texture(texture.get());
  EXPECT_EQ(graphic->mainTexture(), texture.get());
  EXPECT_EQ(Eval("g.mainTexture.width"), "64");
  texture.reset();
  EXPECT_EQ(graphic->mainTexture(), engine::Texture2D::whiteTexture());
  EXPECT_EQ(Eval("g.texture"), "nil");
}

}  // namespace
}  // namespace components::testing

namespace components::testing {
namespace {

// Guards against a custom mesh drawn upside down, not spanning its rectangle, not at
// its object's place, or sampling its texture upside down.
TEST_F(ComponentTest, RawGraphicMeshIsDrawnInItsRectangle) {
  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
  scaler->referenceResolution = {100, 100};  // a screen of 200 x 200: two pixels a unit
  engine::GameObject* go = engine::GameObject::Create("Sail", canvas);
  auto* rect = go->AddComponent<engine::RectTransform>();
  rect->position = {100, 20};
  rect->size = {80, 20};
  auto* graphic = go->AddComponent<RawGraphic>();
  engine::Texture2D texture(0, 0);  // top row red, bottom row blue
  texture.SetPixels(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
  graphic->set_texture(&texture);
  engine::Mesh mesh;
  // From the centre to the right edge and to the top edge.
  const Vector3 corners[] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}};
  mesh.SetVertices(corners);
  graphic->uv = {{{0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}}};  // the lower half: blue
  const int triangles[] = {0, 1, 2};
  mesh.SetTriangles(triangles);
  graphic->set_mesh(&mesh);
  graphic->UpdateMesh();
  engine::LayoutCanvases({200, 200});
  engine::UiRenderer picture(200, 200, CONCH_UI_FONT);
  picture.Render();
  auto pixel = [&](int x, int y) {  // from the lower left
    const std::uint8_t* p = picture.pixels() + ((199 - y) * 200 + x) * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(130, 21), (std::vector<int>{0, 0, 255}));  // near the right edge, low: inside
  EXPECT_EQ(pixel(102, 28), (std::vector<int>{0, 0, 255}));  // near the top edge, left: inside
  EXPECT_EQ(pixel(102, 34), (std::vector<int>{0, 0, 0}));    // above the rectangle
  EXPECT_EQ(pixel(96, 22), (std::vector<int>{0, 0, 0}));     // left of the centre
  graphic->set_mesh(nullptr);
}

// Guards against the default quad (-0.5..0.5) drawn as a pixel or two instead of
// filling its widget's rectangle.
TEST_F(ComponentTest, RawGraphicDefaultQuadFillsItsRectangle) {
  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* go = engine::GameObject::Create("Picture", canvas);
  go->AddComponent<engine::RectTransform>()->layout =
      engine::RectLayout{{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 300}};
  auto* graphic = go->AddComponent<RawGraphic>();
  engine::Texture2D texture(0, 0);
  texture.SetPixels(1, 1, {0, 200, 0, 255});
  graphic->set_texture(&texture);
  engine::LayoutCanvases({400, 400});
  engine::CanvasUpdateRegistry::PerformUpdate();
  engine::UiRenderer picture(400, 400, CONCH_UI_FONT);
  picture.Render();
  int green = 0;
  for (int i = 0; i < 400 * 400; ++i) green += picture.pixels()[i * 4 + 1] == 200;
  EXPECT_NEAR(green, 300 * 300, 2 * 300);  // the diagonal edge may go either way
}

}  // namespace
}  // namespace components::testing
