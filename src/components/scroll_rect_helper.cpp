/*
 * Moves the view towards one stored target position, a step each Update. set_currentPage and
 * OnEndDrag choose that target by looking up a page position, and a drag in progress holds the
 * movement back. The positions are built only by set_totalPage, so it has to run before the first
 * page turn, even when the default page count is wanted.
 */
#include "components/scroll_rect_helper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/mathf.h"
#include "engine/core/time.h"

namespace components {

engine::ScrollRect* ScrollRectHelper::scrollRect() const { return engine::ResolveAs<engine::ScrollRect>(scrollRect_); }

void ScrollRectHelper::set_scrollRect(engine::ScrollRect* view) {
  scrollRect_ = view ? view->handle() : engine::ObjectHandle{};
  // A new view, or clearing the old one, lets the missing-view warning appear once more.
  loggedNoView_ = false;
}

engine::ScrollRect* ScrollRectHelper::View() {
  engine::ScrollRect* view = scrollRect();
  if (!view && !loggedNoView_) {
    loggedNoView_ = true;
    engine::LogWarning("ScrollRectHelper has no scroll view, paging skipped: '" + gameObject()->Path() + "'");
  }
  return view;
}

void ScrollRectHelper::set_totalPage(int pages) {
  if (pages < 1)
    throw std::invalid_argument("failed to set the page count of '" + gameObject()->Path() +
                                "': " + std::to_string(pages) + " is below 1");
  _totalPage = pages;
  _pageList.clear();
  // Five pages give a step of 0.25 and the positions 0, 0.25, 0.5, 0.75 and 1. One page is handled
  // apart because it would divide by zero.
  float step = pages > 1 ? 1.0f / static_cast<float>(pages - 1) : 0.0f;
  for (int i = 0; i < pages; ++i) _pageList.push_back(step * static_cast<float>(i));
}

// The index counts from 0 and picks the position; the page number serves only the error text.
float ScrollRectHelper::PagePosition(int index, int page) const {
  if (index < 0 || index >= static_cast<int>(_pageList.size()))
    throw std::out_of_range("failed to turn '" + gameObject()->Path() + "' to page " + std::to_string(page) +
                            ": no such page among " + std::to_string(_pageList.size()) + " page positions");
  return _pageList[index];
}

void ScrollRectHelper::set_currentPage(int page) {
  if (page == _currentPage) return;
  // The lookup comes before any field is written, so a throw leaves the old page and target in
  // place. Page 3 of 5 has index 2 and position 0.5; page 0 gives index -1 and throws.
  _targetPage = PagePosition(std::min(_totalPage, page) - 1, page);
  _currentPage = page;
  if (onPageTurnCallback) onPageTurnCallback(page);
}

void ScrollRectHelper::AddOnPageChangeLuaListener(IntDelegate listener) { onPageTurnCallback = std::move(listener); }

void ScrollRectHelper::OnBeginDrag() { _isDrag = true; }

void ScrollRectHelper::OnEndDrag() {
  // Cleared before anything can return or throw, otherwise Update would stay blocked after the
  // drag.
  _isDrag = false;
  engine::ScrollRect* view = View();
  if (!view) return;
  float index = 0;
  if (_totalPage > 1) {
    float step = 1.0f / static_cast<float>(_totalPage - 1);
    // With five pages a position of 0.6 gives 0.6 / 0.25 = 2.4, which rounds to index 2: target
    // 0.5, page 3. A view pulled past its end, say at 1.2, gives 4.8 and is held to index 4.
    index = view->horizontalNormalizedPosition() / step;
    if (!(index >= 0)) index = 0;  // also a position that is not a number
    index = std::min(index, static_cast<float>(_totalPage - 1));
  }
  int page = engine::RoundToInt(index);
  _targetPage = PagePosition(page, page + 1);
  _currentPage = page + 1;
  // Unlike set_currentPage, this tells the listener even when the drag ends on the page it began
  // on.
  if (onPageTurnCallback) onPageTurnCallback(page + 1);
}

void ScrollRectHelper::Start() {
  if (engine::ScrollRect* view = View()) view->set_horizontalNormalizedPosition(0);
}

void ScrollRectHelper::Update() {
  // Comparing floats exactly works here, since -1 is stored as such and page positions lie between
  // 0 and 1.
  if (_isDrag || _targetPage == -1) return;
  engine::ScrollRect* view = View();
  if (!view) return;
  float velocity = 0;
  float position =
      engine::SmoothDamp(view->horizontalNormalizedPosition(), _targetPage, velocity, 0.1f,
                         std::numeric_limits<float>::infinity(), static_cast<float>(engine::Clock().deltaTime));
  // Damping only closes in on the target, so a remainder below 0.00001 is dropped: the view lands
  // exactly on the page and the glide ends.
  if (std::fabs(position - _targetPage) < 1e-5f) {
    position = _targetPage;
    _targetPage = -1;
  }
  view->set_horizontalNormalizedPosition(position);
}

bool ScrollRectHelper::HandlesUIEvent(engine::EventTriggerType type) const {
  return type == engine::EventTriggerType::BeginDrag || type == engine::EventTriggerType::EndDrag;
}

// Anything but BeginDrag counts as the end of a drag, which relies on the caller asking
// HandlesUIEvent first.
void ScrollRectHelper::OnUIEvent(engine::EventTriggerType type, engine::BaseEventData&) {
  if (type == engine::EventTriggerType::BeginDrag)
    OnBeginDrag();
  else
    OnEndDrag();
}

}  // namespace components
