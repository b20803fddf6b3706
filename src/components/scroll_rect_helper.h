// ScrollRectHelper: turns a horizontal scroll view into a paged view. A drag end
// snaps to the nearest page, a write of currentPage glides to that page, and the
// page listener hears the page number (counted from 1).
//
// Pages sit at evenly spaced horizontal positions from 0 to 1; a view of one page
// has its only page at 0. Without a scroll view the paging is skipped, with one
// log line until a scroll view is set.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_events.h"

namespace components {

class ScrollRectHelper : public engine::Component, public engine::UIEventHandler {
 public:
  using IntDelegate = std::function<void(int)>;

  IntDelegate onPageTurnCallback;
  bool _isDrag = false;
  int _totalPage = 5;
  int _currentPage = 1;
  float _targetPage = -1;  // the position glided to; -1 when no glide is under way
  std::vector<float> _pageList;

  // The scroll view paged, or nullptr when unset or destroyed.
  engine::ScrollRect* scrollRect() const;
  void set_scrollRect(engine::ScrollRect* view);

  int totalPage() const { return _totalPage; }
  // Stores the page count and rebuilds the page positions. Throws
  // std::invalid_argument for a count below 1 and changes nothing.
  void set_totalPage(int pages);
  int currentPage() const { return _currentPage; }
  // Turns to the page (a number beyond the last turns to the last) and tells the
  // listener, unless it is the current page. Throws std::out_of_range, changing
  // nothing, when there is no position for it (page below 1, or before any write
  // of totalPage).
  void set_currentPage(int page);
  // Makes `listener` the page listener, replacing any earlier one.
  void AddOnPageChangeLuaListener(IntDelegate listener);

  // A drag on the object starts: the glide waits until it ends.
  void OnBeginDrag();
  // A drag ends: snaps to the page nearest the view's position and tells the
  // listener. Throws std::out_of_range when that page has no position (before any
  // write of totalPage); the drag has ended all the same.
  void OnEndDrag();

  void Start() override;
  void Update() override;
  bool HandlesUIEvent(engine::EventTriggerType type) const override;
  void OnUIEvent(engine::EventTriggerType type, engine::BaseEventData& data) override;

  const char* TypeName() const override { return "ScrollRectHelper"; }

 private:
  // The scroll view, or nullptr after logging (once) that there is none.
  engine::ScrollRect* View();
  float PagePosition(int index, int page) const;

  engine::ObjectHandle scrollRect_;
  bool loggedNoView_ = false;
};

}  // namespace components
