#include "components/scroll_rect_helper.h"

#include <cmath>
#include <stdexcept>

#include "component_fixture.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace components::testing {
namespace {

using engine::GameObject;

class ScrollRectHelperTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    GameObject* go = GameObject::Create("Pages");
    view = go->AddComponent<engine::ScrollRect>();
    helper = go->AddComponent<ScrollRectHelper>();
    helper->set_scrollRect(view);
    helper->AddOnPageChangeLuaListener([this](int page) { heard.push_back(page); });
  }
  // Runs frames of 1/60 s until the glide ends (at most `limit`); returns how many ran.
  int GlideFrames(int limit = 1000) {
    int frames = 0;
    while (helper->_targetPage != -1 && frames < limit) {
      engine::Application::RunFrame(1.0 / 60);
      ++frames;
    }
    return frames;
  }
  engine::ScrollRect* view = nullptr;
  ScrollRectHelper* helper = nullptr;
  std::vector<int> heard;
};

// Guards against wrong page positions, and a one-page view dividing by zero.
TEST_F(ScrollRectHelperTest, PagePositionsFollowThePageCount) {
  struct Case {
    int pages;
    std::vector<float> positions;
  };
  const Case cases[] = {{5, {0, 0.25f, 0.5f, 0.75f, 1}}, {3, {0, 0.5f, 1}}, {2, {0, 1}}, {1, {0}}};
  EXPECT_TRUE(helper->_pageList.empty());  // the initial 5 pages have no positions yet
  for (const Case& c : cases) {
    helper->set_totalPage(c.pages);
    EXPECT_EQ(helper->_pageList, c.positions) << c.pages;
  }
  for (int bad : {0, -3}) EXPECT_THROW(helper->set_totalPage(bad), std::invalid_argument);
  EXPECT_EQ(helper->totalPage(), 1);  // a rejected count changes nothing
  EXPECT_EQ(helper->_pageList, std::vector<float>{0});
}

// Guards against snapping to the wrong page (halves go to the even index) or
// skipping the listener when the page stays the same.
TEST_F(ScrollRectHelperTest, DragEndSnapsToTheNearestPage) {
  struct Case {
    int pages;
    float position;
    int page;
    float target;
  };
  const Case cases[] = {
      {5, 0.125f, 1, 0}, {5, 0.375f, 3, 0.5f}, {5, 0.6f, 3, 0.5f}, {5, 0.9f, 5, 1}, {5, 1.4f, 5, 1},
      {5, -0.2f, 1, 0},  {3, 0.25f, 1, 0},     {3, 0.75f, 3, 1},   {1, 0.7f, 1, 0}, {5, NAN, 1, 0},
  };
  for (const Case& c : cases) {
    helper->set_totalPage(c.pages);
    view->set_horizontalNormalizedPosition(c.position);
    heard.clear();
    helper->OnBeginDrag();
    EXPECT_TRUE(helper->_isDrag);
    helper->OnEndDrag();
    EXPECT_FALSE(helper->_isDrag);
    EXPECT_EQ(helper->currentPage(), c.page) << c.pages << " pages at " << c.position;
    EXPECT_EQ(helper->_targetPage, c.target) << c.pages << " pages at " << c.position;
    EXPECT_EQ(heard, std::vector<int>{c.page});
  }
}

// Guards against page writes gliding or notifying when they should not, and against
// failed writes changing the page.
TEST_F(ScrollRectHelperTest, CurrentPageWrites) {
  EXPECT_THROW(helper->set_currentPage(2), std::out_of_range);  // before totalPage is written
  EXPECT_EQ(helper->currentPage(), 1);
  helper->set_totalPage(5);
  helper->set_currentPage(1);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(helper->_targetPage, -1);
  helper->set_currentPage(9);
  EXPECT_EQ(helper->currentPage(), 9);
  EXPECT_EQ(helper->_targetPage, 1);
  EXPECT_EQ(heard, std::vector<int>{9});
  for (int bad : {0, -2}) EXPECT_THROW(helper->set_currentPage(bad), std::out_of_range);
  EXPECT_EQ(helper->currentPage(), 9);
  EXPECT_EQ(heard, std::vector<int>{9});
}

// Guards against a glide that is too fast, too slow, never ends, or runs during a drag.
TEST_F(ScrollRectHelperTest, GlideFollowsTheSmoothDampStep) {
  helper->set_totalPage(5);
  engine::Application::RunFrame(1.0 / 60);  // Start puts the view on the first page
  EXPECT_EQ(view->horizontalNormalizedPosition(), 0);
  helper->set_currentPage(5);
  engine::Application::RunFrame(1.0 / 60);
  double x = 20.0 / 60;
  double keep = (1 + x) / (1 + x + 0.48 * x * x + 0.235 * x * x * x);
  EXPECT_NEAR(view->horizontalNormalizedPosition(), 1 - keep, 1e-5);
  helper->OnBeginDrag();
  float held = view->horizontalNormalizedPosition();
  engine::Application::RunFrame(1.0 / 60);
  EXPECT_EQ(view->horizontalNormalizedPosition(), held);
  view->set_horizontalNormalizedPosition(0);
  helper->OnEndDrag();  // replaces the target with page 1's
  EXPECT_EQ(helper->_targetPage, 0);
  EXPECT_EQ(GlideFrames(), 1);
  helper->set_currentPage(5);
  int frames = GlideFrames();
  EXPECT_GE(frames, 240);
  EXPECT_LE(frames, 265);
  EXPECT_EQ(view->horizontalNormalizedPosition(), 1);
}

// Guards against an unset scroll view crashing or flooding the log.
TEST_F(ScrollRectHelperTest, MissingScrollViewIsSkippedWithOneLogLine) {
  helper->set_scrollRect(nullptr);
  helper->set_totalPage(5);
  helper->set_currentPage(3);
  for (int i = 0; i < 5; ++i) engine::Application::RunFrame(1.0 / 60);
  helper->OnBeginDrag();
  helper->OnEndDrag();
  EXPECT_FALSE(helper->_isDrag);
  EXPECT_EQ(Logged("ScrollRectHelper has no scroll view, paging skipped: 'Pages'"), 1);
  EXPECT_EQ(helper->currentPage(), 3);
}

// Guards against the script surface: errors raised as script errors, listeners replaced.
TEST_F(ScrollRectHelperTest, ScriptSurface) {
  ASSERT_EQ(Run(R"lua(
    h = GameObject.Find("Pages"):GetComponent(ScrollRectHelper)
    got = {}
    h:AddOnPageChangeLuaListener(function(p) got[#got + 1] = "old" .. p end)
    h:AddOnPageChangeLuaListener(function(p) got[#got + 1] = "new" .. p end)
    h.totalPage = 3
    h.currentPage = 2
    h._scrollrect.horizontalNormalizedPosition = 0.9
    h:OnBeginDrag(nil)
    h:OnEndDrag(nil)
  )lua"),
            "");
  EXPECT_EQ(Eval("table.concat(got, ' ') .. ' ' .. h.currentPage .. '/' .. h.totalPage"), "new2 new3 3/3");
  EXPECT_NE(Run("h.totalPage = 0").find("is below 1"), std::string::npos);
  EXPECT_NE(Run("h.currentPage = 0").find("no such page"), std::string::npos);
  EXPECT_EQ(Eval("h.currentPage"), "3");
}

// Guards against the paging missing real drags that the event system reports.
TEST_F(ScrollRectHelperTest, DragThroughTheEventSystem) {
  GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<engine::GraphicRaycaster>();
  GameObject* pages = GameObject::Find("Pages");
  engine::GameObject::DestroyImmediate(pages);
  pages = GameObject::Create("Pages", canvas);
  auto* rect = pages->AddComponent<engine::RectTransform>();
  rect->position = {200, 100};
  rect->size = {400, 200};
  pages->AddComponent<engine::Image>();
  view = pages->AddComponent<engine::ScrollRect>();
  view->contentWidth = 2000;  // 1600 px of travel
  view->viewportWidth = 400;
  helper = pages->AddComponent<ScrollRectHelper>();
  helper->set_scrollRect(view);
  helper->set_totalPage(5);
  helper->AddOnPageChangeLuaListener([this](int page) { heard.push_back(page); });
  engine::Pointer::Down({300, 100});
  engine::Pointer::Move({200, 100});   // begins the drag and moves 100 px
  engine::Pointer::Move({-300, 100});  // 600 px in all: position 0.375
  EXPECT_TRUE(helper->_isDrag);
  EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0.375f);
  engine::Pointer::Up({-300, 100});
  EXPECT_EQ(heard, std::vector<int>{3});
  EXPECT_EQ(helper->_targetPage, 0.5f);
}

}  // namespace
}  // namespace components::testing
